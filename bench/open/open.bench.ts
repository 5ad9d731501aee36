// How fast a document opens and how much memory it takes, for 1-, 100- and
// 500-page documents of alike text pages (only the count differs): in
// headless Chromium through the page's own "Open PDF…", timed by the page's
// own marks from the file's bytes arriving to the document loaded, the first
// page drawn and every page laid out (the worker started while the user was
// in the dialog); peak memory (PSS) of the browser's process tree while
// opening and while scrolling to the end; next to `mutool draw` of page 1 at
// the same width in the same run.
//   npx vitest run --config bench/open/vitest.config.ts
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { makeTextPdf, openPdf } from "../../tests/page/fixtures";
import { openPage } from "../../tests/page/harness";

const SIZES = [1, 100, 500];
const RUNS = 3;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

/** Every process below `root`, by /proc's parent links. */
function descendants(root: number): number[] {
  const parent = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parent.set(Number(entry), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const found: number[] = [];
  const walk = (pid: number) => {
    for (const [child, p] of parent) if (p === pid) (found.push(child), walk(child));
  };
  walk(root);
  return found;
}

/** Proportional set size of the browser's processes (this worker's children),
 * in MB: shared pages are counted once across the tree. */
function browserPss(): number {
  let kb = 0;
  for (const pid of descendants(process.pid)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

/** Samples browserPss every 20 ms until stopped; gives the peak. */
function sampler() {
  let peak = browserPss();
  const timer = setInterval(() => (peak = Math.max(peak, browserPss())), 20);
  return {
    stop() {
      clearInterval(timer);
      return Math.max(peak, browserPss());
    },
  };
}

interface Run {
  loaded: number;
  firstPage: number;
  laidOut: number;
  idleMB: number;
  openPeakMB: number;
  scrollPeakMB: number;
  liveCanvases: number;
}

async function measure(pages: number, bytes: Uint8Array): Promise<Run> {
  const s = await openPage();
  try {
    // The user presses "Open PDF…" and takes a moment in the dialog, which the
    // page spends starting pdf.js's worker: model it by a cancelled dialog
    // and a second's wait, so the times below start with the worker ready.
    s.host.openAnswers.push(null);
    await s.page.click("#open-btn");
    await s.page.evaluate(() => new Promise((ok) => setTimeout(ok, 1000)));
    const idleMB = browserPss();
    const opening = sampler();
    const notice = await openPdf(s, `/bench/doc-${pages}.pdf`, bytes);
    if (!notice.startsWith("PDF loaded")) throw new Error(notice);
    const openPeakMB = opening.stop();
    const marks = await s.page.evaluate(() => {
      const at = (name: string) => performance.getEntriesByName(`velloria:${name}`)[0].startTime;
      return {
        loaded: at("loaded") - at("bytes"),
        firstPage: at("first-page") - at("bytes"),
        laidOut: at("laid-out") - at("bytes"),
      };
    });
    // Scroll to the end in 20 steps, each waiting for the page in view.
    const scrolling = sampler();
    for (let step = 1; step <= 20; step++) {
      const index = Math.min(pages - 1, Math.round((step * (pages - 1)) / 20));
      await s.page.evaluate((i) => {
        document.querySelectorAll("#pages > .page")[i].scrollIntoView({ block: "start" });
      }, index);
      await s.page.waitForFunction(
        (i) =>
          document.querySelectorAll("#pages > .page")[i].getAttribute("data-rendered") === "true",
        index,
      );
    }
    const scrollPeakMB = scrolling.stop();
    const liveCanvases = await s.page.$$eval(
      "#pages canvas",
      (cs) => cs.filter((c) => (c as HTMLCanvasElement).width > 0).length,
    );
    return { ...marks, idleMB, openPeakMB, scrollPeakMB, liveCanvases };
  } finally {
    await s.close();
  }
}

/** `mutool draw` of page 1 at 1000 px wide: wall time and peak RSS. */
function mutoolFirstPage(file: string, out: string): { ms: number; peakMB: number } {
  const start = process.hrtime.bigint();
  const r = spawnSync(
    "/usr/bin/time",
    ["-f", "%M", "mutool", "draw", "-q", "-w", "1000", "-o", out, file, "1"],
    { encoding: "utf8" },
  );
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(r.stderr);
  const kb = Number(r.stderr.trim().split("\n").at(-1));
  return { ms, peakMB: kb / 1024 };
}

let dir: string;
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), "velloria-bench-open-"));
});
afterAll(() => {
  rmSync(dir, { recursive: true, force: true });
});

/** The table's columns: heading and the figure for one size. */
type Column = [string, (runs: Run[], mutool: { ms: number; peakMB: number }[]) => number];
const med = (runs: Run[], f: (r: Run) => number) => median(runs.map(f));
const COLUMNS: Column[] = [
  ["loaded", (r) => med(r, (x) => x.loaded)],
  ["first page", (r) => med(r, (x) => x.firstPage)],
  ["laid out", (r) => med(r, (x) => x.laidOut)],
  ["idle MB", (r) => med(r, (x) => x.idleMB)],
  ["open MB", (r) => med(r, (x) => x.openPeakMB)],
  ["scroll MB", (r) => med(r, (x) => x.scrollPeakMB)],
  ["live", (r) => Math.max(...r.map((x) => x.liveCanvases))],
  ["mutool ms", (_r, m) => median(m.map((x) => x.ms))],
  ["mutool MB", (_r, m) => median(m.map((x) => x.peakMB))],
];

it("opens 1-, 100- and 500-page documents", async () => {
  const rows: string[] = [];
  for (const pages of SIZES) {
    const bytes = await makeTextPdf(pages);
    const file = join(dir, `doc-${pages}.pdf`);
    writeFileSync(file, bytes);
    const runs: Run[] = [];
    const mutool: { ms: number; peakMB: number }[] = [];
    for (let k = 0; k < RUNS; k++) {
      runs.push(await measure(pages, bytes));
      mutool.push(mutoolFirstPage(file, join(dir, "page1.png")));
    }
    const cells = [String(pages), String(Math.round(bytes.length / 1024))];
    for (const [heading, figure] of COLUMNS) {
      cells.push(figure(runs, mutool).toFixed(0).padStart(heading.length));
    }
    rows.push([cells[0].padStart(5), cells[1].padStart(8), ...cells.slice(2)].join(" "));
  }
  console.log(
    [
      `Opening in headless Chromium (median of ${RUNS}). Times in ms from the file's bytes`,
      "arriving, with pdf.js's worker started during the dialog: document loaded, page 1",
      "drawn, every page laid out. Memory: PSS of the browser's process tree, idle before",
      "opening, peak while opening, peak while scrolling to the end; live = canvases",
      "holding a picture at the end. mutool: `mutool draw -w 1000` of page 1, wall time",
      "and peak RSS.",
      ["pages", "input KB", ...COLUMNS.map(([h]) => h)].join(" "),
      ...rows,
    ].join("\n"),
  );
});
