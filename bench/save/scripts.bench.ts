// Saving text in many scripts against the same number of items in Polish, in
// the real program (the test host under Xvfb) with the host's own font
// commands: a named one-page document gets 20 text items typed in, then
// "Save As…" through the native dialog several times; times are the page's
// own compose and serialise measures (the dialog's wait is left out). Both
// sets embed a face. Each set runs in fresh programs, its faces already shown
// on screen as a user's would be.
//   npx vitest run --config bench/save/vitest.config.ts bench/save/scripts.bench.ts
import { it } from "vitest";
import {
  insertTextAt,
  openPdf,
  saveAs,
  screenBox,
  waitInPage,
  waitPageDrawn,
} from "../../tests/desktop/actions";
import { type App, desktopSkipReason, launchApp } from "../../tests/desktop/driver";
import { FixtureDir, makePdf } from "../../tests/desktop/fixtures";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`script save benchmark skipped: ${skip}`);

// Programs started per set, taking turns (so a change in the machine's load
// reaches both sets alike), and saves per program. The first save of each
// program is reported apart (nothing warmed up yet: the page's code, the
// host's caches, the faces' tables); each figure is a median.
const LAUNCHES = 3;
const RUNS = 5;

/** 20 lines across 8 scripts. */
const MIXED = [
  "Łukasz Żółć",
  "Καλημέρα κόσμε",
  "Съешь ещё",
  "中文字体",
  "日本語のかな",
  "한국어 글자",
  "مرحبا بالعالم",
  "हिन्दी क्षत्रिय",
];
const SCRIPTS = Array.from({ length: 20 }, (_, i) => MIXED[i % MIXED.length]!);
/** The same 20 items in Polish. */
const POLISH = Array.from(
  { length: 20 },
  (_, i) => ["Łukasz Żółć", "Zażółć gęślą", "Źdźbło łąki", "Gęś świątecz"][i % 4]!,
);

/** One save's phases, ms: compose (of which the host's shaping and
 * subsetting, asked for in bulk) and serialise. */
interface Times {
  compose: number;
  serialise: number;
  shape: number;
  subset: number;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

async function measure(lines: string[], dir: FixtureDir, name: string) {
  const app: App = await launchApp({ testHost: true });
  try {
    const pdf = dir.write("invoice.pdf", await makePdf(1));
    await openPdf(app, pdf);
    await waitPageDrawn(app, 0);
    for (let i = 0; i < lines.length; i++)
      await insertTextAt(app, 420 + (i % 2) * 240, 40 + Math.floor(i / 2) * 50, [lines[i]!]);
    const page = await screenBox(app, ".page");
    await app.click(page.x + 950, page.y + 560);
    await app.eval(waitInPage("!document.querySelector('.annotation.editing')"));
    const times: Times[] = [];
    for (let run = 0; run < RUNS; run++) {
      await app.eval("performance.clearMeasures(); return true");
      const { notice } = await saveAs(app, dir.file(`${name}-${run}.pdf`));
      if (!notice.startsWith("Saved to")) throw new Error(notice);
      const m = await app.eval<Record<string, number>>(
        "return Object.fromEntries(performance.getEntriesByType('measure')" +
          ".filter((m) => m.name.startsWith('velloria-save:')).map((m) => [m.name.slice(14), m.duration]))",
      );
      // BENCH_DETAIL=1 prints every phase of every save (load, shape, subset, embed, draw, …).
      if (process.env.BENCH_DETAIL) console.log(name, JSON.stringify(m));
      times.push({
        compose: m.compose ?? NaN,
        serialise: m.serialise ?? NaN,
        shape: m["fonts-shape"] ?? NaN,
        subset: m["fonts-subset"] ?? NaN,
      });
    }
    return times;
  } finally {
    await app.dispose();
  }
}

it.skipIf(!!skip)("20 text items across 8 scripts against 20 in Polish", async () => {
  const dir = new FixtureDir();
  try {
    const polish: Times[][] = [];
    const scripts: Times[][] = [];
    for (let launch = 0; launch < LAUNCHES; launch++) {
      polish.push(await measure(POLISH, dir, `polish-${launch}`));
      scripts.push(await measure(SCRIPTS, dir, `scripts-${launch}`));
    }
    const row = (label: string, launches: Times[][]) => {
      const firsts = launches.map((t) => t[0]!.compose + t[0]!.serialise);
      const first = median(firsts);
      const t = launches.flatMap((l) => l.slice(1));
      const c = median(t.map((x) => x.compose));
      const sh = median(t.map((x) => x.shape));
      const sub = median(t.map((x) => x.subset));
      const s = median(t.map((x) => x.serialise));
      const all = median(t.map((x) => x.compose + x.serialise));
      console.log(
        `${label.padEnd(10)} compose ${c.toFixed(0).padStart(5)} ms (shape ${sh.toFixed(0)}, subset ${sub.toFixed(0)})  serialise ${s.toFixed(0).padStart(4)} ms  ` +
          `total ${all.toFixed(0).padStart(5)} ms  (first saves ${firsts.map((x) => x.toFixed(0)).join(", ")}; ` +
          `later saves ${t.map((x) => (x.compose + x.serialise).toFixed(0)).join(", ")})`,
      );
      return { all, first };
    };
    const p = row("Polish", polish);
    const s = row("8 scripts", scripts);
    console.log(
      `ratio 8 scripts / Polish, later saves: ${(s.all / p.all).toFixed(2)}; ` +
        `first saves: ${(s.first / p.first).toFixed(2)} (target at most 1.5)`,
    );
  } finally {
    dir.remove();
  }
});
