// Pictures of every kind a user may pick, through placement and "Save As…":
// the bytes decide what a file is, other formats become PNG when placed, and
// the saved copy carries at most 300 ppi of a large picture.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LETTER, makePdf } from "./fixtures";
import { openPage, type PageSession } from "./harness";
import {
  chooseInPicker,
  itemGeometry,
  openLoaded,
  saveThroughUi,
  statusText,
  type PickedFile,
} from "./actions";
import { makeJpeg, makePng, withExifOrientation } from "./pictures";
import { boxOfColour, imagesOf, renderPage } from "../support/poppler";
import { firstFrameOnly, notAPicture, savedTo } from "../support/notices";

/** `png` converted by ImageMagick to each format in turn (several frames for
 * an animation). */
function convertPng(format: "gif" | "webp" | "bmp3", ...frames: Buffer[]): Buffer {
  const dir = mkdtempSync(join(tmpdir(), "velloria-pictures-"));
  try {
    const inputs = frames.map((frame, i) => {
      const file = join(dir, `frame${i}.png`);
      writeFileSync(file, frame);
      return file;
    });
    const delay = frames.length > 1 ? ["-delay", "20", "-loop", "0"] : [];
    return execFileSync("convert", [...delay, ...inputs, `${format}:-`]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const TEAL = [30, 160, 150] as const;
const ORANGE = [230, 120, 30] as const;
const tealPng = () => makePng(40, 20, [...TEAL]);

/** A photo-like JPEG made by the browser: smooth colour over the whole frame
 * with a little grain, so it compresses as camera pictures do. */
async function makePhoto(page: Page, width: number, height: number): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ([w, h, rgb]) => {
      const canvas = new OffscreenCanvas(w as number, h as number);
      const ctx = canvas.getContext("2d")!;
      const image = ctx.createImageData(w as number, h as number);
      const [r, g, b] = rgb as unknown as number[];
      let noise = 7;
      for (let i = 0; i < image.data.length; i += 4) {
        noise = (noise * 1103515245 + 12345) & 0x7fffffff;
        const grain = (noise % 13) - 6;
        image.data[i] = r! + grain;
        image.data[i + 1] = g! + grain;
        image.data[i + 2] = b! + grain;
        image.data[i + 3] = 255;
      }
      ctx.putImageData(image, 0, 0);
      const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.92 });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = "";
      for (let i = 0; i < bytes.length; i += 0x8000) {
        s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return btoa(s);
    },
    [width, height, ORANGE] as const,
  );
  return Buffer.from(base64, "base64");
}

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s?.close();
});

/** Picks `file` with "+ Image" and tells what the page made of it once it
 * has settled: a shown item, or a refusal. */
async function pick(file: PickedFile): Promise<"placed" | "refused"> {
  const before = await s.page.locator(".annotation.image").count();
  await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [file]);
  const placed = await s.page.evaluate((n) => {
    const items = document.querySelectorAll<HTMLElement>(".annotation.image");
    return items.length > n && items[items.length - 1]!.dataset.loaded === "true";
  }, before);
  return placed ? "placed" : "refused";
}

async function openLetter(name: string) {
  await openLoaded(s, await makePdf([LETTER]), `/docs/${name}.pdf`);
}

async function save(name: string): Promise<Uint8Array> {
  s.host.saveAnswers.push(`/out/${name}.pdf`);
  expect(await saveThroughUi(s.page)).toBe(savedTo(`${name}.pdf`));
  return s.host.files.get(`/out/${name}.pdf`)!;
}

describe("a picked file is read by its bytes", () => {
  // what is picked, the name and media type it carries, what the saved page embeds
  it.each([
    ["a GIF named like a PNG", "stamp.png", "image/png", () => convertPng("gif", tealPng())],
    ["a WebP named like a JPEG", "photo.jpg", "image/jpeg", () => convertPng("webp", tealPng())],
    ["a BMP named like a PNG", "scan.png", "image/png", () => convertPng("bmp3", tealPng())],
    ["a PNG of no known type", "picture.bin", "application/octet-stream", tealPng],
    ["a PNG named like a JPEG", "wrong.jpg", "image/jpeg", tealPng],
  ])("%s is placed and saved as a PNG of its pixels", async (_, name, mimeType, make) => {
    await openLetter("kinds");
    expect(await pick({ name, mimeType, buffer: make() })).toBe("placed");
    const bytes = await save("kinds-done");
    expect(imagesOf(bytes).map((i) => [i.width, i.height, i.enc])).toEqual([[40, 20, "image"]]);
    // The colour as shown: lossless, whatever the file held.
    const r = renderPage(bytes, 1, ["-r", "144"]);
    expect(boxOfColour(r, [...TEAL], 3)).not.toBeNull();
  });

  it("an animated GIF keeps its first frame and says so", async () => {
    await openLetter("animated");
    const frames = [tealPng(), makePng(40, 20, [...ORANGE])];
    const file = { name: "anim.gif", mimeType: "image/gif", buffer: convertPng("gif", ...frames) };
    expect(await pick(file)).toBe("placed");
    expect(await statusText(s.page)).toBe(firstFrameOnly("anim.gif"));
    const r = renderPage(await save("animated-done"), 1, ["-r", "144"]);
    expect(boxOfColour(r, [...TEAL], 3)).not.toBeNull();
    expect(boxOfColour(r, [...ORANGE], 3)).toBeNull();
  });

  it.each([
    ["a text file", "notes.txt", "text/plain", Buffer.from("Meeting notes\n")],
    ["text named like a PNG", "notes.png", "image/png", Buffer.from("Meeting notes\n")],
    ["the first 40 bytes of a PNG", "cut.png", "image/png", makePng(8, 8).subarray(0, 40)],
  ])("%s is refused by name, and nothing is placed", async (_, name, mimeType, buffer) => {
    await openLetter("refused");
    expect(await pick({ name, mimeType, buffer })).toBe("refused");
    expect(await statusText(s.page)).toBe(notAPicture(name));
    expect(await s.page.locator(".annotation").count()).toBe(0);
  });
});

describe("the saved copy carries at most 300 ppi of a large picture", () => {
  it(
    "a 12-megapixel photo placed 150 px wide adds at most 150 KB; enlarged, it gets more pixels",
    { timeout: 120_000 },
    async () => {
      await openLetter("photo");
      const plain = await save("photo-empty");
      const photo = await makePhoto(s.page, 4000, 3000);
      expect(photo.length).toBeGreaterThan(1_000_000);
      expect(await pick({ name: "photo.jpg", mimeType: "image/jpeg", buffer: photo })).toBe(
        "placed",
      );
      await setPictureWidth(150);
      const [item] = await itemGeometry(s.page);
      const bytes = await save("photo-done");

      // 300 ppi of the shown box; the side that needs more pixels decides.
      const inches = (px: number) => (px * 612) / item!.layerWidth / 72;
      const scale = Math.max(
        (inches(item!.width) * 300) / 4000,
        (inches(item!.height) * 300) / 3000,
      );
      const [image] = imagesOf(bytes);
      expect([image!.width, image!.height, image!.enc]).toEqual([
        Math.ceil(4000 * scale),
        Math.ceil(3000 * scale),
        "jpeg",
      ]);
      expect(bytes.length - plain.length).toBeLessThan(150_000);

      // Where the screen showed it, within 2 px of a page shown 1000 px wide.
      const k = 1000 / item!.layerWidth;
      const r = renderPage(bytes, 1, ["-scale-to-x", "1000", "-scale-to-y", "-1"]);
      const box = boxOfColour(r, [...ORANGE], 24)!;
      const want = [item!.left, item!.top, item!.left + item!.width, item!.top + item!.height];
      [box.x0, box.y0, box.x1, box.y1].forEach((v, i) => {
        expect(Math.abs(v - want[i]! * k)).toBeLessThan(2);
      });

      // The item still holds the whole photo: twice as wide, twice the pixels.
      await setPictureWidth(300);
      const [larger] = imagesOf(await save("photo-larger"));
      expect(larger!.width).toBeGreaterThan(1.9 * image!.width);
    },
  );

  it("a 300 × 100 signature goes in at its own pixels", async () => {
    await openLetter("signature");
    const file = {
      name: "sig.png",
      mimeType: "image/png",
      buffer: makePng(300, 100, [20, 20, 90]),
    };
    expect(await pick(file)).toBe("placed");
    const [image] = imagesOf(await save("signature-done"));
    expect([image!.width, image!.height, image!.enc]).toEqual([300, 100, "image"]);
  });

  it("a large photo turned by its EXIF orientation is reduced the way up it was shown", async () => {
    await openLetter("turned");
    // Stored 3000 × 1500: red left half, blue right half. Orientation 6 shows
    // it a quarter turn clockwise: red on top, blue below.
    const stored = await makeJpeg(s.page, 3000, 1500, [220, 20, 20], [20, 20, 220]);
    const file = { name: "t.jpg", mimeType: "image/jpeg", buffer: withExifOrientation(stored, 6) };
    expect(await pick(file)).toBe("placed");
    const [item] = await itemGeometry(s.page);
    const bytes = await save("turned-done");
    const [image] = imagesOf(bytes);
    expect(image!.height).toBeGreaterThan(image!.width); // stored upright now
    expect(image!.height).toBeLessThan(3000);

    const r = renderPage(bytes, 1, ["-scale-to-x", "1000", "-scale-to-y", "-1"]);
    const k = 1000 / item!.layerWidth;
    const red = boxOfColour(r, [220, 20, 20], 40)!;
    const blue = boxOfColour(r, [20, 20, 220], 40)!;
    const midY = (item!.top + item!.height / 2) * k;
    const near = (a: number, b: number) => expect(Math.abs(a - b)).toBeLessThan(2);
    near(red.y0, item!.top * k);
    near(red.y1, midY);
    near(blue.y0, midY);
    near(blue.y1, (item!.top + item!.height) * k);
    near(red.x0, item!.left * k);
    near(blue.x1, (item!.left + item!.width) * k);
  });
});

/** Drags the selected picture's resize handle until it is `width` px wide. */
async function setPictureWidth(width: number) {
  const handle = s.page.locator(".annotation.image .handle.resize");
  const box = (await handle.boundingBox())!;
  const [item] = await itemGeometry(s.page);
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const dx = width - item!.width;
  await s.page.mouse.move(from.x, from.y);
  await s.page.mouse.down();
  await s.page.mouse.move(from.x + dx / 2, from.y, { steps: 3 });
  await s.page.mouse.move(from.x + dx, from.y, { steps: 3 });
  await s.page.mouse.up();
  const [after] = await itemGeometry(s.page);
  expect(after!.width).toBe(width);
}
