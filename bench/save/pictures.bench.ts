// How long large pictures hold the page's thread: placing a 12-megapixel WebP
// (converted to PNG once) and saving a 12-megapixel JPEG shown 150 px wide
// (reduced to 300 ppi), in Chromium through the page's own controls. "Busy" is
// the sum of the thread's long tasks (over 50 ms each) while the step ran,
// "longest" the longest of them; "wall" the step's whole time.
//   npx vitest run --config bench/save/vitest.config.ts bench/save/pictures.bench.ts
import { afterAll, beforeAll, it } from "vitest";
import { LETTER, makePdf } from "../../tests/page/fixtures";
import { openPage, type PageSession } from "../../tests/page/harness";
import { openLoaded, saveThroughUi } from "../../tests/page/actions";

const RUNS = 3;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s.close();
});

/** A 4000 × 3000 picture with camera-like grain, encoded by the browser. */
async function makePhoto(type: "image/jpeg" | "image/webp"): Promise<Buffer> {
  const base64 = await s.page.evaluate(async (mime) => {
    const canvas = new OffscreenCanvas(4000, 3000);
    const ctx = canvas.getContext("2d")!;
    const image = ctx.createImageData(4000, 3000);
    let noise = 11;
    for (let i = 0; i < image.data.length; i += 4) {
      noise = (noise * 1103515245 + 12345) & 0x7fffffff;
      const grain = (noise % 21) - 10;
      image.data[i] = 200 + grain;
      image.data[i + 1] = 120 + grain;
      image.data[i + 2] = 60 + grain;
      image.data[i + 3] = 255;
    }
    ctx.putImageData(image, 0, 0);
    const blob = await canvas.convertToBlob({ type: mime, quality: 0.92 });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }, type);
  return Buffer.from(base64, "base64");
}

/** Starts recording the page thread's long tasks; the returned function stops
 * and gives their sum and the longest. */
async function watchLongTasks(): Promise<() => Promise<{ busy: number; longest: number }>> {
  await s.page.evaluate(() => {
    const tasks: number[] = [];
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) tasks.push(entry.duration);
    });
    observer.observe({ type: "longtask" });
    (window as unknown as { __tasks: [PerformanceObserver, number[]] }).__tasks = [observer, tasks];
  });
  return () =>
    s.page.evaluate(async () => {
      await new Promise((ok) => setTimeout(ok, 100)); // let the last entries arrive
      const [observer, tasks] = (window as unknown as { __tasks: [PerformanceObserver, number[]] })
        .__tasks;
      observer.disconnect();
      return { busy: tasks.reduce((a, b) => a + b, 0), longest: Math.max(0, ...tasks) };
    });
}

async function pick(name: string, mimeType: string, buffer: Buffer) {
  const [chooser] = await Promise.all([
    s.page.waitForEvent("filechooser"),
    s.page.click("#add-image-btn"),
  ]);
  await chooser.setFiles({ name, mimeType, buffer });
  await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
}

it("large pictures: page-thread time to place and to save", async () => {
  const webp = await makePhoto("image/webp");
  const jpeg = await makePhoto("image/jpeg");
  const rows: Record<string, { wall: number[]; busy: number[]; longest: number[] }> = {
    "place a 12 MP WebP (to PNG)": { wall: [], busy: [], longest: [] },
    "save a 12 MP JPEG at 150 px (to 300 ppi)": { wall: [], busy: [], longest: [] },
  };
  const record = (row: string, wall: number, t: { busy: number; longest: number }) => {
    rows[row]!.wall.push(wall);
    rows[row]!.busy.push(t.busy);
    rows[row]!.longest.push(t.longest);
  };
  for (let run = 0; run < RUNS; run++) {
    await openLoaded(s, await makePdf([LETTER]), `/bench/pictures-${run}.pdf`);
    let stop = await watchLongTasks();
    let start = Date.now();
    await pick("photo.webp", "image/webp", webp);
    record("place a 12 MP WebP (to PNG)", Date.now() - start, await stop());

    await openLoaded(s, await makePdf([LETTER]), `/bench/pictures-${run}.pdf`);
    await pick("photo.jpg", "image/jpeg", jpeg);
    await s.page.$eval(".annotation.image", (el) => {
      (el as HTMLElement).style.width = "150px";
      (el as HTMLElement).style.height = "112.5px";
    });
    s.host.saveAnswers.push(`/bench/out-${run}.pdf`);
    stop = await watchLongTasks();
    start = Date.now();
    await saveThroughUi(s.page);
    record("save a 12 MP JPEG at 150 px (to 300 ppi)", Date.now() - start, await stop());
  }
  console.log(`\nLarge pictures, medians of ${RUNS} runs (ms)`);
  console.log("step                                          wall     busy  longest");
  for (const [row, t] of Object.entries(rows)) {
    const cell = (xs: number[]) => median(xs).toFixed(0).padStart(8);
    console.log(`${row.padEnd(42)}${cell(t.wall)}${cell(t.busy)}${cell(t.longest)}`);
  }
});
