// Taking the paper out of a 12-megapixel photo of a signature (4000 x 3000
// JPEG: off-white paper under a shadow, grain, blue ink), in headless Chromium
// through the Sign panel's Picture way: from the file chosen to the picture
// without its paper shown, and the longest task the page's own thread ran
// meanwhile (the work is in a worker; the page must stay free).
//   npx vitest run --config bench/sign/vitest.config.ts bench/sign/paper.bench.ts
import { it } from "vitest";
import { openLoaded } from "../../tests/page/actions";
import { LETTER, makePdf } from "../../tests/page/fixtures";
import { openPage } from "../../tests/page/harness";

const RUNS = Number(process.env.VELLORIA_BENCH_RUNS ?? 5);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

/** Makes the photo in the page and keeps it as window.photo (a File). */
const MAKE_PHOTO = `
  const width = 4000, height = 3000;
  const canvas = new OffscreenCanvas(width, height);
  const c = canvas.getContext("2d");
  const shade = c.createLinearGradient(0, 0, width, height);
  shade.addColorStop(0, "rgb(238, 232, 220)");
  shade.addColorStop(1, "rgb(170, 165, 158)");
  c.fillStyle = shade;
  c.fillRect(0, 0, width, height);
  c.strokeStyle = "rgb(25, 40, 140)";
  c.lineCap = "round";
  c.lineJoin = "round";
  c.lineWidth = 14;
  c.beginPath();
  for (let i = 0; i <= 600; i++) {
    const x = 700 + i * 4.2;
    const y = 1500 + 380 * Math.sin(i / 23) * Math.cos(i / 71);
    if (i === 0) c.moveTo(x, y);
    else c.lineTo(x, y);
  }
  c.stroke();
  const pixels = c.getImageData(0, 0, width, height);
  let seed = 7;
  for (let i = 0; i < pixels.data.length; i += 4) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const grain = ((seed >>> 16) % 13) - 6;
    pixels.data[i] += grain;
    pixels.data[i + 1] += grain;
    pixels.data[i + 2] += grain;
  }
  c.putImageData(pixels, 0, 0);
  const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.9 });
  window.photo = new File([blob], "photo.jpg", { type: "image/jpeg" });
  return blob.size;`;

/** Chooses the photo and times it until the cleaned picture shows. */
const TAKE = `
  const input = document.querySelector(".sign-panel input[type=file]");
  const after = document.querySelector(".sign-panel img.sign-checkered");
  after.removeAttribute("src");
  let longest = 0;
  const watch = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
  });
  watch.observe({ type: "longtask" });
  const shown = new Promise((ok) =>
    new MutationObserver((_, o) => {
      if (after.getAttribute("src")) (o.disconnect(), ok());
    }).observe(after, { attributes: true, attributeFilter: ["src"] }),
  );
  const files = new DataTransfer();
  files.items.add(window.photo);
  const t0 = performance.now();
  input.files = files.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  await shown;
  const ms = performance.now() - t0;
  await new Promise((ok) => setTimeout(ok, 50));
  watch.disconnect();
  return { ms, longest, size: [after.naturalWidth, after.naturalHeight] };`;

it("takes the paper out of a 12-megapixel photo", async () => {
  const s = await openPage();
  try {
    await openLoaded(s, await makePdf([LETTER]));
    const page = s.page;
    await page.click("#sign-btn");
    await page.waitForSelector("dialog.sign-panel[data-ready='true']");
    await page.getByRole("tab", { name: "Picture" }).click();
    const bytes = (await page.evaluate(`(async () => {${MAKE_PHOTO}})()`)) as number;
    const runs: { ms: number; longest: number; size: number[] }[] = [];
    for (let i = 0; i < RUNS; i++) runs.push(await page.evaluate(`(async () => {${TAKE}})()`));
    console.log(
      [
        "Headless Chromium (1200 x 850, 1x), the Sign panel's Picture way.",
        `A 4000 x 3000 JPEG photo (${(bytes / 1e6).toFixed(1)} MB), ${RUNS} runs: ms from the file`,
        "chosen to the picture without its paper shown (target <= 1000, off the page's thread),",
        "and the longest task on the page's thread meanwhile.",
        `runs: ${runs.map((r) => r.ms.toFixed(0)).join(", ")}`,
        `median ${median(runs.map((r) => r.ms)).toFixed(0)} ms; longest page-thread task ` +
          `${Math.max(...runs.map((r) => r.longest)).toFixed(0)} ms; kept at ${runs[0]!.size.join(" x ")} px`,
      ].join("\n"),
    );
  } finally {
    await s.close();
  }
});
