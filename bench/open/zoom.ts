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
 * time to the frame after it, and to every page in view drawn at its new
 * scale (the redraw waits for the steps to pause first), ms from the press. */
export interface Step {
  percent: string;
  relayout: number;
  frame: number;
  redraw: number;
}

/** Presses a zoom button and times what follows (a page function body). The
 * pages in view are sharp when each whole canvas holds one pixel per device
 * pixel of the page's laid-out width. */
const stepScript = (button: string) => `
  const t0 = performance.now();
  document.getElementById(${JSON.stringify(button)}).click();
  const relayout = performance.getEntriesByName("velloria:relayout").at(-1)?.duration ?? NaN;
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const frame = performance.now() - t0;
  const vp = document.getElementById("viewport");
  const sharp = () => {
    const v = vp.getBoundingClientRect();
    return [...document.querySelectorAll("#pages > .page")].every((w) => {
      const r = w.getBoundingClientRect();
      if (r.bottom <= v.top || r.top >= v.bottom) return true;
      const c = w.querySelector("canvas:not(.detail)");
      return c.width === Math.floor(parseFloat(w.style.width) * devicePixelRatio + 1e-6);
    });
  };
  ${waitInPage("sharp()", 60_000)}
  return {
    percent: document.getElementById("zoom-input").value,
    relayout,
    frame,
    redraw: performance.now() - t0,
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
    vp.style.right = i % 2 === 0 ? "240px" : "";
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const m = performance.getEntriesByName("velloria:relayout").at(-1);
    if (!m) throw new Error("no relayout after a resize");
    out.push({ relayout: m.duration, frame: performance.now() - t0 });
  }
  vp.style.right = "";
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
    "every page out again (target <= 16), frame = to the frame after it, redraw = until every",
    "page in view is drawn at its new scale (the redraw waits 400 ms for the steps to pause).",
    "step        relayout   frame  redraw",
    ...steps.map(
      (s) =>
        `${s.percent.padStart(6)}      ${fixed(s.relayout).padStart(8)} ${fixed(s.frame).padStart(7)} ${fixed(s.redraw).padStart(7)}`,
    ),
    `median      ${fixed(median(steps.map((s) => s.relayout))).padStart(8)} ${fixed(median(steps.map((s) => s.frame))).padStart(7)} ${fixed(median(steps.map((s) => s.redraw))).padStart(7)}`,
    `max         ${fixed(Math.max(...steps.map((s) => s.relayout))).padStart(8)} ${fixed(Math.max(...steps.map((s) => s.frame))).padStart(7)} ${fixed(Math.max(...steps.map((s) => s.redraw))).padStart(7)}`,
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
