// Zoom and the window's size in the real program (the test host under Xvfb,
// WebKitGTK) on the 206-page corpus document: what zoom.bench.ts measures in
// Chromium, memory as the PSS of the program's process tree (the host and its
// WebKit processes). A fresh program for each part.
//   VELLORIA_CORPUS=/work/shared/corpus npx vitest run --config bench/open/vitest.config.ts bench/open/zoomProgram.bench.ts
import { it } from "vitest";
import { openPdf } from "../../tests/desktop/actions";
import { type App, button, desktopSkipReason, launchApp } from "../../tests/desktop/driver";
import { delay } from "../../tests/desktop/process";
import { commandName, descendants, pss, type Run } from "./measure";
import {
  BIG,
  BIG_NAME,
  hasBig,
  measureResizes,
  measureScroll,
  measureSteps,
  zoomTable,
} from "./zoom";

const skip = desktopSkipReason({ testHost: true }) ?? (hasBig ? null : `no ${BIG_NAME}`);
if (skip) console.warn(`zoom benchmark in the program skipped: ${skip}`);

/** The program's processes: the host (below the session's launcher) and its children. */
function programTree(app: App): () => number {
  const host = descendants(app.session.pid!).find((pid) =>
    "velloria-test-host".startsWith(commandName(pid)),
  );
  if (!host) throw new Error("the program's process was not found");
  return () => pss([host, ...descendants(host)]);
}

async function withProgram<T>(use: (app: App) => Promise<T>): Promise<T> {
  const app = await launchApp({ testHost: true });
  try {
    await app.waitFor(button("Open PDF…"));
    await delay(1000);
    return await use(app);
  } finally {
    await app.dispose();
  }
}

const scroll = (percent: number | null): Promise<Run> =>
  withProgram((app) =>
    measureScroll(percent, programTree(app), {
      open: () => openPdf(app, BIG, 120_000),
      run: (body) => app.eval(body, 90_000),
    }),
  );

it.skipIf(!!skip)("zooms, resizes and scrolls the 206-page document in the program", async () => {
  const { steps, resizes } = await withProgram(async (app) => {
    const notice = await openPdf(app, BIG, 120_000);
    if (!notice.startsWith("PDF loaded")) throw new Error(notice);
    const run = (body: string) => app.eval<never>(body, 90_000);
    return { steps: await measureSteps(run), resizes: await measureResizes(run) };
  });
  const fit = await scroll(null);
  const zoomed = await scroll(400);
  console.log(
    zoomTable("The program (test host under Xvfb, WebKitGTK)", steps, resizes, { fit, zoomed }),
  );
});
