// Zoom and the window's size in headless Chromium on the 206-page corpus
// document: a zoom step's page-thread work and redraw, a resize's relayout,
// and memory scrolled to the end at 400 % against fit width (PSS of the
// browser's process tree). zoomProgram.bench.ts measures the same in the
// real program.
//   VELLORIA_CORPUS=/work/shared/corpus npx vitest run --config bench/open/vitest.config.ts bench/open/zoom.bench.ts
import { it } from "vitest";
import { openPdf } from "../../tests/page/actions";
import { openPage } from "../../tests/page/harness";
import { descendants, pss, type Run } from "./measure";
import {
  BIG_NAME,
  bigBytes,
  hasBig,
  measureResizes,
  measureScroll,
  measureSteps,
  zoomTable,
} from "./zoom";

if (!hasBig) console.warn(`zoom benchmark skipped: no ${BIG_NAME} (set VELLORIA_CORPUS)`);

const browserPss = () => pss(descendants(process.pid));
const run = (page: import("playwright-core").Page) => (body: string) =>
  page.evaluate(`(async () => {${body}})()`) as Promise<never>;

/** A fresh browser for each scroll, so neither inherits the other's memory. */
async function scroll(bytes: Uint8Array, percent: number | null): Promise<Run> {
  const s = await openPage();
  try {
    return await measureScroll(percent, browserPss, {
      open: () => openPdf(s, `/bench/${BIG_NAME}`, bytes),
      run: run(s.page),
    });
  } finally {
    await s.close();
  }
}

it.skipIf(!hasBig)("zooms, resizes and scrolls the 206-page document", async () => {
  const bytes = bigBytes();
  const s = await openPage();
  let steps, resizes;
  try {
    const notice = await openPdf(s, `/bench/${BIG_NAME}`, bytes);
    if (!notice.startsWith("PDF loaded")) throw new Error(notice);
    steps = await measureSteps(run(s.page));
    resizes = await measureResizes(run(s.page));
  } finally {
    await s.close();
  }
  const fit = await scroll(bytes, null);
  const zoomed = await scroll(bytes, 400);
  console.log(zoomTable("Headless Chromium (1200 x 850, 1x)", steps, resizes, { fit, zoomed }));
});
