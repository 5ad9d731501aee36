// The opening benchmark in the real program: the test host under Xvfb opens
// 1-, 100- and 500-page documents of alike text pages (the largest also with a
// balanced page tree) through "Open PDF…" and the native dialog; times are the
// page's own marks from the file's bytes arriving, memory the PSS of the
// program's process tree (the host and its WebKit processes), idle before
// opening, peak while opening and while scrolling to the end. A fresh program
// for every run.
//   npx vitest run --config bench/open/vitest.config.ts bench/open/program.bench.ts
import { it } from "vitest";
import { openPdf } from "../../tests/desktop/actions";
import { type App, button, desktopSkipReason, launchApp } from "../../tests/desktop/driver";
import { delay } from "../../tests/desktop/process";
import {
  RUNS,
  commandName,
  descendants,
  measureCases,
  measureOpening,
  pss,
  type Run,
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
    const read = memory ? programTree(app) : null;
    await delay(1000);
    return await measureOpening(pages, read, {
      open: () => openPdf(app, file),
      run: (body) => app.eval(body, 40_000),
    });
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
