// The live stroke on the Sign panel's pad, in headless Chromium with the
// pointer driven as a mouse: for each pointer move while drawing, the page
// thread's work (the pad's handler, then the frame's style, layout and paint
// up to the task after it) and the time from the move to that frame, by how
// long the stroke is already. One frame at 60 Hz is 16.7 ms.
//   npx vitest run --config bench/sign/vitest.config.ts bench/sign/stroke.bench.ts
import { it } from "vitest";
import { openLoaded } from "../../tests/page/actions";
import { LETTER, makePdf } from "../../tests/page/fixtures";
import { openPage } from "../../tests/page/harness";

/** Pointer moves in the one stroke drawn: a long scribble back and forth. */
const MOVES = 2000;
/** Moves a row of the table covers. */
const BUCKET = 250;

interface Move {
  handler: number;
  frame: number;
  latency: number;
}

const INSTRUMENT = `
  const pad = document.querySelector(".sign-pad");
  const w = window;
  w.strokeMoves = [];
  let t0 = 0;
  // Before the pad's own listener (capture on the window), and after it (bubbling back).
  window.addEventListener("pointermove", () => (t0 = performance.now()), { capture: true });
  window.addEventListener("pointermove", (e) => {
    if (e.target !== pad || e.buttons !== 1) return;
    const handler = performance.now() - t0;
    requestAnimationFrame(() => {
      const r0 = performance.now();
      setTimeout(() => {
        const r1 = performance.now();
        w.strokeMoves.push({ handler, frame: r1 - r0, latency: r1 - e.timeStamp });
      }, 0);
    });
  });
  return true;`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)]!;
const fixed = (x: number) => x.toFixed(2).padStart(7);

it("draws a stroke of 2000 moves on the pad", async () => {
  const s = await openPage();
  try {
    await openLoaded(s, await makePdf([LETTER]));
    const page = s.page;
    await page.click("#sign-btn");
    await page.waitForSelector("dialog.sign-panel[data-ready='true']");
    await page.evaluate(`(async () => {${INSTRUMENT}})()`);
    const pad = (await page.locator(".sign-pad").boundingBox())!;
    // Back and forth across the pad 3 px a move, up and down a wave: every
    // point kept (none closer than 2 px to the last).
    const span = pad.width - 40;
    const at = (i: number) => {
      const run = (i * 3) % (2 * span);
      const x = 20 + (run < span ? run : 2 * span - run);
      const y = pad.height / 2 + (pad.height / 2 - 20) * Math.sin(i / 7);
      return [pad.x + x, pad.y + y] as const;
    };
    await page.mouse.move(...at(0));
    await page.mouse.down();
    for (let i = 1; i <= MOVES; i++) await page.mouse.move(...at(i));
    await page.mouse.up();
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 50))));
    const moves = (await page.evaluate("window.strokeMoves")) as Move[];
    const points = await page.evaluate(
      () =>
        (document.querySelector(".sign-pad path")?.getAttribute("d") ?? "").split(/[QLC]/).length,
    );
    const lines = [
      "Headless Chromium (1200 x 850, 1x), one stroke on the Sign pad driven as a mouse.",
      `${moves.length} pointer moves seen, ${points} segments in the stroke at the end.`,
      "Per move, ms: work = the pad's handler + the next frame's rendering on the page thread",
      "(target: within one frame, 16.7); to frame = from the move to the task after that frame.",
      "moves          work median   p95     max   to frame median   p95",
    ];
    for (let from = 0; from < moves.length; from += BUCKET) {
      const rows = moves.slice(from, from + BUCKET);
      const work = rows.map((m) => m.handler + m.frame);
      const latency = rows.map((m) => m.latency);
      lines.push(
        `${String(from + 1).padStart(5)}-${String(from + rows.length).padEnd(5)}  ` +
          `${fixed(median(work))} ${fixed(p95(work))} ${fixed(Math.max(...work))}         ` +
          `${fixed(median(latency))} ${fixed(p95(latency))}`,
      );
    }
    const all = moves.map((m) => m.handler + m.frame);
    lines.push(
      `all            ${fixed(median(all))} ${fixed(p95(all))} ${fixed(Math.max(...all))}`,
    );
    console.log(lines.join("\n"));
  } finally {
    await s.close();
  }
});
