// Taking the paper out of a 12-megapixel photo of a signature in the real
// program (the test host under Xvfb, WebKitGTK), through the Sign panel's
// Picture way: what the user gets, where the web view's decoding and
// encoding differ from Chromium's.
//   npx vitest run --config bench/sign/vitest.config.ts bench/sign/paperProgram.bench.ts
import { it } from "vitest";
import { openPdf, waitPageDrawn } from "../../tests/desktop/actions";
import { button, desktopSkipReason, launchApp } from "../../tests/desktop/driver";
import { FixtureDir, makePdf } from "../../tests/desktop/fixtures";
import { MAKE_PHOTO, OPEN_PICTURE_WAY, summary, TAKE, type Take } from "./paper";

const RUNS = Number(process.env.VELLORIA_BENCH_RUNS ?? 5);
const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`paper-removal benchmark in the program skipped: ${skip}`);

it.skipIf(!!skip)("takes the paper out of a 12-megapixel photo in the program", async () => {
  const dir = new FixtureDir();
  const app = await launchApp({ testHost: true });
  try {
    await app.waitFor(button("Open PDF…"));
    await openPdf(app, dir.write("letter.pdf", await makePdf(1)));
    await waitPageDrawn(app, 0);
    await app.eval(OPEN_PICTURE_WAY);
    const bytes = await app.eval<number>(MAKE_PHOTO, 60_000);
    const runs: Take[] = [];
    for (let i = 0; i < RUNS; i++) runs.push(await app.eval<Take>(TAKE, 60_000));
    console.log(summary("The program (WebKitGTK under Xvfb)", bytes, runs));
  } finally {
    await app.dispose();
    dir.remove();
  }
});
