// How fast a document opens and how much memory it takes, for 1-, 100- and
// 500-page documents of alike text pages (only the count differs; the
// largest also with a balanced page tree): in
// headless Chromium through the page's own "Open PDF…", timed by the page's
// own marks from the file's bytes arriving to the document loaded, the first
// page drawn and every page laid out (the worker started while the user was
// in the dialog); peak memory (PSS) of the browser's process tree while
// opening and while scrolling to the end; next to `mutool draw` of page 1 at
// the same width in the same run. program.bench.ts measures the same in the
// real program.
//   npx vitest run --config bench/open/vitest.config.ts
import { basename } from "node:path";
import { it } from "vitest";
import { delay } from "../../tests/desktop/process";
import { openPdf } from "../../tests/page/fixtures";
import { openPage } from "../../tests/page/harness";
import {
  MARKS_SCRIPT,
  RUNS,
  SCROLL_STEPS,
  measureCases,
  SETTLE_MS,
  descendants,
  pss,
  type Run,
  sampler,
  scrollTarget,
  table,
} from "./measure";

/** The browser's processes are this worker's children. */
const browserPss = () => pss(descendants(process.pid));

async function measure(
  pages: number,
  bytes: Uint8Array,
  file: string,
  memory: boolean,
): Promise<Run> {
  const s = await openPage();
  try {
    // The user presses "Open PDF…" and takes a moment in the dialog, which the
    // page spends starting pdf.js's worker: model it by a cancelled dialog
    // and a second's wait, so the times below start with the worker ready.
    s.host.openAnswers.push(null);
    await s.page.click("#open-btn");
    await s.page.evaluate(() => new Promise((ok) => setTimeout(ok, 1000)));
    const read = memory ? browserPss : () => NaN;
    const idleMB = read();
    const opening = sampler(read, memory);
    const notice = await openPdf(s, `/bench/${basename(file)}`, bytes);
    if (!notice.startsWith("PDF loaded")) throw new Error(notice);
    const openPeakMB = opening.stop();
    const marks = await s.page.evaluate<Pick<Run, "loaded" | "firstPage" | "laidOut">>(
      `(() => {${MARKS_SCRIPT}})()`,
    );
    const scrolling = sampler(read, memory);
    for (let step = 1; step <= SCROLL_STEPS; step++) {
      const index = scrollTarget(pages, step);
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
    let settledMB = NaN;
    if (memory) {
      await delay(SETTLE_MS);
      settledMB = read();
    }
    const liveCanvases = await s.page.$$eval(
      "#pages canvas",
      (cs) => cs.filter((c) => (c as HTMLCanvasElement).width > 0).length,
    );
    return { ...marks, idleMB, openPeakMB, scrollPeakMB, settledMB, liveCanvases };
  } finally {
    await s.close();
  }
}

it("opens 1-, 100- and 500-page documents", async () => {
  const rows = await measureCases(measure);
  console.log(
    table(
      [
        `Opening in headless Chromium (${RUNS} timed runs and one memory run), with pdf.js's worker started during`,
        "the dialog. Memory: PSS of the browser's process tree.",
      ],
      rows,
    ),
  );
});
