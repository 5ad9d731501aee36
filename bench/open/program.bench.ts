// The opening benchmark in the real program: the test host under Xvfb opens
// 1-, 100- and 500-page documents of alike text pages (the largest also with a
// balanced page tree) through "Open PDF…" and the native dialog; times are the
// page's own marks from the file's bytes arriving, memory the PSS of the
// program's process tree (the host and its WebKit processes), idle before
// opening, peak while opening and while scrolling to the end. A fresh program
// for every run.
//   npx vitest run --config bench/open/vitest.config.ts bench/open/program.bench.ts
import { it } from "vitest";
import { openPdf, waitInPage } from "../../tests/desktop/actions";
import { type App, button, desktopSkipReason, launchApp } from "../../tests/desktop/driver";
import { delay } from "../../tests/desktop/process";
import {
  MARKS_SCRIPT,
  RUNS,
  SCROLL_STEPS,
  measureCases,
  SETTLE_MS,
  commandName,
  descendants,
  pss,
  type Run,
  sampler,
  scrollTarget,
  table,
} from "./measure";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`opening benchmark in the program skipped: ${skip}`);

/** The program's processes: the host (below the session's launcher) and its children. */
function programTree(app: App): () => number {
  const host = descendants(app.session.pid!).find((pid) =>
    "velloria-test-host".startsWith(commandName(pid)),
  );
  if (!host) throw new Error("the program's process was not found");
  return () => pss([host, ...descendants(host)]);
}

async function measure(pages: number, file: string, memory: boolean): Promise<Run> {
  const app = await launchApp({ testHost: true });
  try {
    await app.waitFor(button("Open PDF…"));
    const read = memory ? programTree(app) : () => NaN;
    await delay(1000);
    const idleMB = read();
    const opening = sampler(read, memory);
    const notice = await openPdf(app, file);
    if (!notice.startsWith("PDF loaded")) throw new Error(notice);
    const openPeakMB = opening.stop();
    const marks = await app.eval<Pick<Run, "loaded" | "firstPage" | "laidOut">>(MARKS_SCRIPT);
    const scrolling = sampler(read, memory);
    for (let step = 1; step <= SCROLL_STEPS; step++) {
      const index = scrollTarget(pages, step);
      await app.eval(
        `const page = document.querySelectorAll("#pages > .page")[${index}];
         page.scrollIntoView({ block: "start" });
         ${waitInPage(`page.getAttribute("data-rendered") === "true"`, 30_000)}
         return true;`,
        40_000,
      );
    }
    const scrollPeakMB = scrolling.stop();
    let settledMB = NaN;
    if (memory) {
      await delay(SETTLE_MS);
      settledMB = read();
    }
    const liveCanvases = await app.eval<number>(
      `return [...document.querySelectorAll("#pages canvas")].filter((c) => c.width > 0).length;`,
    );
    return { ...marks, idleMB, openPeakMB, scrollPeakMB, settledMB, liveCanvases };
  } finally {
    await app.dispose();
  }
}

it.skipIf(!!skip)("opens 1-, 100- and 500-page documents in the program", async () => {
  const rows = await measureCases((pages, _bytes, file, memory) => measure(pages, file, memory));
  console.log(
    table(
      [
        `Opening in the program (test host under Xvfb, WebKitGTK; ${RUNS} timed runs and one memory run).`,
        "Memory: PSS of the program's process tree (host and WebKit processes).",
      ],
      rows,
    ),
  );
});
