// Taking the paper out of a 12-megapixel photo of a signature, in headless
// Chromium through the Sign panel's Picture way: from the file chosen to the
// picture without its paper shown, and how long the page's own thread was busy
// meanwhile (the work is in a worker; the page must stay free).
//   npx vitest run --config bench/sign/vitest.config.ts bench/sign/paper.bench.ts
import { it } from "vitest";
import { openLoaded } from "../../tests/page/actions";
import { LETTER, makePdf } from "../../tests/page/fixtures";
import { openPage } from "../../tests/page/harness";
import { MAKE_PHOTO, OPEN_PICTURE_WAY, summary, TAKE, type Take } from "./paper";

const RUNS = Number(process.env.VELLORIA_BENCH_RUNS ?? 5);

it("takes the paper out of a 12-megapixel photo", async () => {
  const s = await openPage();
  try {
    await openLoaded(s, await makePdf([LETTER]));
    const page = s.page;
    await page.evaluate(`(async () => {${OPEN_PICTURE_WAY}})()`);
    const bytes = (await page.evaluate(`(async () => {${MAKE_PHOTO}})()`)) as number;
    const runs: Take[] = [];
    for (let i = 0; i < RUNS; i++) runs.push(await page.evaluate(`(async () => {${TAKE}})()`));
    console.log(summary("Headless Chromium (1200 x 850, 1x)", bytes, runs));
  } finally {
    await s.close();
  }
});
