// What both zoom benchmarks share: on the 206-page corpus document, the page
// thread's work of a zoom step and of a window resize (the page's own
// "velloria:relayout" measure: laying every page out again and the layout its
// reads force), the time to the next frame, the redraw of the pages in view,
// and memory scrolled from the first page to the last at 400 % against fit
// width.
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { waitInPage } from "../../tests/desktop/actions";
import { SCROLL_STEPS, measureOpening, median, type Opening, type Run } from "./measure";

/** Beside the project; VELLORIA_CORPUS points elsewhere (a worktree sits deeper). */
const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(__dirname, "../../../shared/corpus");
export const BIG_NAME = "large_206p_linearized_objstm_irs_i1040.pdf";
export const BIG = join(CORPUS, BIG_NAME);
export const BIG_PAGES = 206;
export const hasBig = existsSync(BIG);
export const bigBytes = () => new Uint8Array(readFileSync(BIG));

/** Window resizes measured. */
const RESIZES = 10;

/** One zoom step: the percentage reached, the relayout's page-thread work, the
 * time to the frame after it, to the pages in view shown sharp at their new
 * scale (the redraw waits for the steps to pause first), and to those pages
 * drawn whole at it, ms from the press. */
export interface Step {
  percent: string;
  relayout: number;
  frame: number;
  redraw: number;
  whole: number;
}

/** Presses a zoom button and times what follows (a page function body). A
 * canvas is sharp when it holds one pixel per device pixel of the box it
 * fills; the view is sharp when each page in view has its whole canvas so, or
 * a sharp part over it that covers what is in view. */
const stepScript = (button: string) => `
  const t0 = performance.now();
  document.getElementById(${JSON.stringify(button)}).click();
  const relayout = performance.getEntriesByName("velloria:relayout").at(-1)?.duration ?? NaN;
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const frame = performance.now() - t0;
  const vp = document.getElementById("viewport");
  const dense = (c) => {
    const r = c.getBoundingClientRect();
    return Math.abs(c.width - r.width * devicePixelRatio) <= 1 && c.width > 0;
  };
  const inView = () => {
    const v = vp.getBoundingClientRect();
    const box = {
      left: v.left + vp.clientLeft,
      top: v.top + vp.clientTop,
      right: v.left + vp.clientLeft + vp.clientWidth,
      bottom: v.top + vp.clientTop + vp.clientHeight,
    };
    return [...document.querySelectorAll("#pages > .page")]
      .map((w) => ({ w, r: w.getBoundingClientRect() }))
      .filter(({ r }) => r.bottom > box.top && r.top < box.bottom)
      .map(({ w, r }) => ({
        w,
        seen: {
          left: Math.max(r.left, box.left),
          top: Math.max(r.top, box.top),
          right: Math.min(r.right, box.right),
          bottom: Math.min(r.bottom, box.bottom),
        },
      }));
  };
  const whole = () => inView().every(({ w }) => dense(w.querySelector("canvas:not(.detail)")));
  const sharp = () =>
    inView().every(({ w, seen }) => {
      if (dense(w.querySelector("canvas:not(.detail)"))) return true;
      const d = w.querySelector("canvas.detail");
      if (!d || !dense(d)) return false;
      const r = d.getBoundingClientRect();
      return (
        r.left <= seen.left + 0.5 &&
        r.top <= seen.top + 0.5 &&
        r.right >= seen.right - 0.5 &&
        r.bottom >= seen.bottom - 0.5
      );
    });
  ${waitInPage("sharp()", 60_000)}
  const redraw = performance.now() - t0;
  ${waitInPage("whole()", 60_000)}
  return {
    percent: document.getElementById("zoom-input").value,
    relayout,
    frame,
    redraw,
    whole: performance.now() - t0,
  };`;

/** Steps from fit width up to 400 % and back, each one's redraw awaited. */
export async function measureSteps(run: Opening["run"]): Promise<Step[]> {
  const steps: Step[] = [];
  for (let i = 0; i < 12; i++) {
    const step = await run<Step>(stepScript("zoom-in-btn"));
    steps.push(step);
    if (step.percent === "400%") break;
  }
  for (let i = 0; i < 6; i++) steps.push(await run<Step>(stepScript("zoom-out-btn")));
  await run(`document.getElementById("fit-width-btn").click(); return true;`);
  return steps;
}

/** A window resize in fit width, as the column meets it: the viewport
 * narrowed by 240 px and widened again, each one's relayout and frame. */
const RESIZE_SCRIPT = `
  const vp = document.getElementById("viewport");
  const out = [];
  for (let i = 0; i < ${RESIZES}; i++) {
    performance.clearMeasures("velloria:relayout");
    const t0 = performance.now();
    // The viewport fills the window's width below the toolbar: a margin narrows it.
    vp.style.marginRight = i % 2 === 0 ? "240px" : "";
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const frame = performance.now() - t0;
    const m = performance.getEntriesByName("velloria:relayout").at(-1);
    if (!m) throw new Error("no relayout after a resize");
    out.push({ relayout: m.duration, frame });
  }
  vp.style.marginRight = "";
  return out;`;

export function measureResizes(
  run: Opening["run"],
): Promise<{ relayout: number; frame: number }[]> {
  return run(RESIZE_SCRIPT);
}

/** Opens the document, sets the zoom (`percent`, or fit width), and scrolls
 * to the last page in SCROLL_STEPS steps reading memory. */
export function measureScroll(
  percent: number | null,
  readMemory: () => number,
  opening: Opening,
): Promise<Run> {
  return measureOpening(BIG_PAGES, readMemory, {
    run: opening.run,
    open: async () => {
      const notice = await opening.open();
      if (percent !== null) {
        await opening.run(`
          const input = document.getElementById("zoom-input");
          input.value = "${percent}";
          input.dispatchEvent(new Event("change"));
          ${waitInPage(`input.value === "${percent}%"`)}
          return true;`);
      }
      return notice;
    },
  });
}

const fixed = (x: number) => (Number.isFinite(x) ? x.toFixed(1) : "-");
const row = (s: Omit<Step, "percent">) =>
  [s.relayout, s.frame, s.redraw, s.whole].map((x, i) => fixed(x).padStart(i ? 7 : 8)).join(" ");
const statOf = (steps: Step[], stat: (xs: number[]) => number): Omit<Step, "percent"> => ({
  relayout: stat(steps.map((s) => s.relayout)),
  frame: stat(steps.map((s) => s.frame)),
  redraw: stat(steps.map((s) => s.redraw)),
  whole: stat(steps.map((s) => s.whole)),
});

/** The figures as a table. */
export function zoomTable(
  where: string,
  steps: Step[],
  resizes: { relayout: number; frame: number }[],
  scrolls: { fit: Run; zoomed: Run },
): string {
  const lines = [
    `${where}, ${BIG_NAME} (${BIG_PAGES} pages).`,
    "Zoom steps (toolbar buttons), ms from the press: relayout = page-thread work of laying",
    "every page out again (target <= 16), frame = to the frame after it, redraw = until what",
    "is in view is sharp at the new scale (target <= 500; the redraw waits 150 ms for the steps",
    "to pause), whole = until every page in view is drawn whole at it.",
    "step        relayout   frame  redraw   whole",
    ...steps.map((s) => `${s.percent.padStart(6)}      ${row(s)}`),
    `median      ${row(statOf(steps, median))}`,
    `max         ${row(statOf(steps, (xs) => Math.max(...xs)))}`,
    "",
    `Window resizes in fit width (${resizes.length}, viewport 240 px narrower and back): relayout ms (target <= 50)`,
    `  median ${fixed(median(resizes.map((r) => r.relayout)))}, max ${fixed(Math.max(...resizes.map((r) => r.relayout)))};` +
      ` to the next frame: median ${fixed(median(resizes.map((r) => r.frame)))}, max ${fixed(Math.max(...resizes.map((r) => r.frame)))}`,
    "",
    `Memory scrolled from the first page to the last in ${SCROLL_STEPS} steps (MB; target: 400 % within 1.3x of fit width):`,
    "zoom        idle   scroll peak   settled   live canvases",
    ...(
      [
        ["fit width", scrolls.fit],
        ["400 %", scrolls.zoomed],
      ] as const
    ).map(
      ([name, r]) =>
        `${name.padEnd(9)} ${fixed(r.idleMB).padStart(6)} ${fixed(r.scrollPeakMB).padStart(13)} ${fixed(r.settledMB).padStart(9)} ${String(r.liveCanvases).padStart(15)}`,
    ),
    `ratio 400 % / fit width: scroll peak ${(scrolls.zoomed.scrollPeakMB / scrolls.fit.scrollPeakMB).toFixed(2)}x,` +
      ` settled ${(scrolls.zoomed.settledMB / scrolls.fit.settledMB).toFixed(2)}x`,
  ];
  return lines.join("\n");
}
