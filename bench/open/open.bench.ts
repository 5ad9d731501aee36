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
import { openPdf } from "../../tests/page/actions";
import { openPage } from "../../tests/page/harness";
import { RUNS, descendants, measureCases, measureOpening, pss, type Run, table } from "./measure";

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
    return await measureOpening(pages, memory ? browserPss : null, {
      open: () => openPdf(s, `/bench/${basename(file)}`, bytes),
      run: (body) => s.page.evaluate(`(async () => {${body}})()`),
    });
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
