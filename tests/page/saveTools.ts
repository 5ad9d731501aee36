// Helpers for the saving tests: placing items through the page's own controls,
// reading the written file back with poppler, and small pictures.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type { PageSession } from "./harness";

// ---- driving the page -------------------------------------------------------

/** Opens `bytes` as `path` through "Open PDF…" and waits for the "PDF loaded" notice. */
export async function openThroughUi(s: PageSession, bytes: Uint8Array, path: string) {
  s.host.files.set(path, bytes);
  s.host.openAnswers.push(path);
  await s.page.evaluate(() => {
    document.getElementById("status")!.textContent = "";
  });
  await s.page.click("#open-btn");
  await s.page.waitForFunction(() =>
    /PDF loaded|Could not open/.test(document.getElementById("status")!.textContent ?? ""),
  );
  const status = await statusText(s.page);
  if (!status.startsWith("PDF loaded")) throw new Error(`opening failed: ${status}`);
}

export const statusText = (page: Page) =>
  page.evaluate(() => document.getElementById("status")!.textContent ?? "");

/** Scrolls the column so that the point (left, top) of page `pageIndex`'s layer
 * is in the middle of the viewport, and gives its window coordinates. */
export async function pointOnPage(page: Page, pageIndex: number, left: number, top: number) {
  return page.evaluate(
    async ([i, l, t]) => {
      const viewport = document.getElementById("viewport")!;
      const wrapper = document.querySelectorAll<HTMLElement>("#pages .page")[i!]!;
      viewport.scrollTop = wrapper.offsetTop + t! - viewport.clientHeight / 2;
      // The scroll event (which closes the context menu) fires before the next frame.
      await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
      const rect = wrapper.querySelector(".layer")!.getBoundingClientRect();
      return { x: rect.left + l!, y: rect.top + t! };
    },
    [pageIndex, left, top],
  );
}

async function openMenuAt(page: Page, pageIndex: number, left: number, top: number) {
  const at = await pointOnPage(page, pageIndex, left, top);
  await page.mouse.click(at.x, at.y, { button: "right" });
  await page.waitForSelector("#context-menu:not([hidden])");
}

/** "Insert text here" at a point, then types the lines (Enter between them). */
export async function insertText(
  page: Page,
  pageIndex: number,
  left: number,
  top: number,
  lines: string[],
) {
  await openMenuAt(page, pageIndex, left, top);
  await page.click('#context-menu [data-action="insert-text"]');
  await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
  for (const [i, line] of lines.entries()) {
    if (i > 0) await page.keyboard.press("Enter");
    await page.keyboard.insertText(line);
  }
}

export interface PickedFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

/** "Insert image here…" at a point with the given file; waits until the picture
 * has been shown and sized. */
export async function insertImage(
  page: Page,
  pageIndex: number,
  left: number,
  top: number,
  file: PickedFile,
) {
  const before = await page.locator(".annotation.image").count();
  await openMenuAt(page, pageIndex, left, top);
  const [chooser] = await Promise.all([
    page.waitForEvent("filechooser"),
    page.click('#context-menu [data-action="insert-image"]'),
  ]);
  await chooser.setFiles(file);
  await page.waitForFunction((n) => {
    const items = document.querySelectorAll<HTMLElement>(".annotation.image");
    return items.length > n && items[items.length - 1]!.style.width !== "";
  }, before);
}

/** Every item as the save reads it: the offsets relative to the layer and the
 * layer's client size, in whole CSS pixels. */
export function itemGeometry(page: Page) {
  return page.evaluate(() => {
    const pages = Array.from(document.querySelectorAll("#pages .page"));
    return Array.from(document.querySelectorAll<HTMLElement>(".annotation")).map((el) => {
      const layer = el.parentElement!;
      return {
        page: pages.indexOf(layer.parentElement!),
        left: el.offsetLeft,
        top: el.offsetTop,
        width: el.offsetWidth,
        height: el.offsetHeight,
        fontPx: parseFloat(el.style.fontSize),
        layerWidth: layer.clientWidth,
        layerHeight: layer.clientHeight,
      };
    });
  });
}

/** Presses "Save As…" and waits for the save's outcome notice. */
export async function saveThroughUi(page: Page): Promise<string> {
  await page.evaluate(() => {
    document.getElementById("status")!.textContent = "";
  });
  await page.click("#save-btn");
  await page.waitForFunction(() =>
    /^(Saved to|Could not save)/.test(document.getElementById("status")!.textContent ?? ""),
  );
  return statusText(page);
}

// ---- reading a written file with poppler -----------------------------------

/** Runs `fn` with the bytes written to a temporary file. */
export function withPdfFile<T>(bytes: Uint8Array, fn: (file: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), "velloria-save-"));
  try {
    const file = join(dir, "out.pdf");
    writeFileSync(file, bytes);
    return fn(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export interface Word {
  page: number;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
  text: string;
}

/** Words with their boxes, y measured downwards from the page's top (pdftotext -bbox). */
export function wordsOf(bytes: Uint8Array): Word[] {
  return withPdfFile(bytes, (file) => {
    const html = execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8" });
    const words: Word[] = [];
    let page = -1;
    for (const line of html.split("\n")) {
      if (line.includes("<page ")) page++;
      const m =
        /<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">(.*)<\/word>/.exec(
          line,
        );
      if (m)
        words.push({ page, xMin: +m[1]!, yMin: +m[2]!, xMax: +m[3]!, yMax: +m[4]!, text: m[5]! });
    }
    return words;
  });
}

/** Helvetica's ascent and descent as poppler measures words: a word's box runs
 * from 0.718 of the size above its baseline to 0.207 below. */
export const HELVETICA_ASCENT = 0.718;
export const HELVETICA_DESCENT = 0.207;

export interface ListedImage {
  page: number;
  type: string;
  width: number;
  height: number;
  color: string;
  enc: string;
}

export function imagesOf(bytes: Uint8Array): ListedImage[] {
  return withPdfFile(bytes, (file) => {
    const out = execFileSync("pdfimages", ["-list", file], { encoding: "utf8" });
    return out
      .split("\n")
      .slice(2)
      .filter((l) => l.trim())
      .map((l) => {
        const f = l.trim().split(/\s+/);
        return {
          page: +f[0]!,
          type: f[2]!,
          width: +f[3]!,
          height: +f[4]!,
          color: f[5]!,
          enc: f[8]!,
        };
      });
  });
}

export interface Raster {
  width: number;
  height: number;
  /** RGB bytes, row by row from the top. */
  data: Buffer;
}

/** One page rendered by pdftoppm: the crop box, turned by the page's rotation,
 * as a viewer shows it. `args` picks the resolution. */
export function renderPage(bytes: Uint8Array, pageNumber: number, args: string[]): Raster {
  return withPdfFile(bytes, (file) => {
    const dir = join(file, "..");
    execFileSync("pdftoppm", [
      "-cropbox",
      "-f",
      `${pageNumber}`,
      "-l",
      `${pageNumber}`,
      ...args,
      "-singlefile",
      file,
      join(dir, "r"),
    ]);
    return parsePpm(readFileSync(join(dir, "r.ppm")));
  });
}

function parsePpm(buf: Buffer): Raster {
  const fields: string[] = [];
  let pos = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(buf[pos]!))) pos++;
    if (buf[pos] === 0x23) {
      while (buf[pos] !== 0x0a) pos++;
      continue;
    }
    let tok = "";
    while (!/\s/.test(String.fromCharCode(buf[pos]!))) tok += String.fromCharCode(buf[pos++]!);
    fields.push(tok);
  }
  pos++; // the single blank after the maximum value
  if (fields[0] !== "P6") throw new Error(`not a binary PPM: ${fields[0]}`);
  return { width: +fields[1]!, height: +fields[2]!, data: buf.subarray(pos) };
}

export function pixel(r: Raster, x: number, y: number): [number, number, number] {
  const i = (Math.floor(y) * r.width + Math.floor(x)) * 3;
  return [r.data[i]!, r.data[i + 1]!, r.data[i + 2]!];
}

/** The box (in raster pixels, right and bottom exclusive) of the pixels within
 * `tolerance` of `rgb`, searched inside `area`; null when there are none. */
export function boxOfColour(
  r: Raster,
  rgb: readonly number[],
  tolerance: number,
  area = { x0: 0, y0: 0, x1: r.width, y1: r.height },
) {
  let box: { x0: number; y0: number; x1: number; y1: number } | null = null;
  for (let y = Math.max(0, area.y0); y < Math.min(r.height, area.y1); y++) {
    for (let x = Math.max(0, area.x0); x < Math.min(r.width, area.x1); x++) {
      const i = (y * r.width + x) * 3;
      if (
        Math.abs(r.data[i]! - rgb[0]!) <= tolerance &&
        Math.abs(r.data[i + 1]! - rgb[1]!) <= tolerance &&
        Math.abs(r.data[i + 2]! - rgb[2]!) <= tolerance
      ) {
        if (!box) box = { x0: x, y0: y, x1: x + 1, y1: y + 1 };
        else {
          box.x0 = Math.min(box.x0, x);
          box.y0 = Math.min(box.y0, y);
          box.x1 = Math.max(box.x1, x + 1);
          box.y1 = Math.max(box.y1, y + 1);
        }
      }
    }
  }
  return box;
}

export function qpdfCheck(bytes: Uint8Array): string {
  return withPdfFile(bytes, (file) =>
    execFileSync("qpdf", ["--check", file], { encoding: "utf8" }),
  );
}

// ---- pictures ---------------------------------------------------------------

export { makeNoisyPng, makePng } from "./png";

/** A JPEG encoded by the browser: its left half `left`, its right half `right`. */
export async function makeJpeg(
  page: Page,
  width: number,
  height: number,
  left: readonly number[],
  right: readonly number[] = left,
): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ([w, h, l, r]) => {
      const canvas = new OffscreenCanvas(w as number, h as number);
      const ctx = canvas.getContext("2d")!;
      const [lc, rc] = [l as number[], r as number[]];
      ctx.fillStyle = `rgb(${lc.join(",")})`;
      ctx.fillRect(0, 0, (w as number) / 2, h as number);
      ctx.fillStyle = `rgb(${rc.join(",")})`;
      ctx.fillRect((w as number) / 2, 0, (w as number) / 2, h as number);
      const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 1 });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = "";
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    },
    [width, height, left, right] as const,
  );
  return Buffer.from(base64, "base64");
}

/** The JPEG with an APP1 Exif segment (big-endian) holding `orientation`,
 * inserted right after its start marker. */
export function withExifOrientation(jpeg: Buffer, orientation: number): Buffer {
  const tiff = Buffer.from([
    0x4d,
    0x4d,
    0,
    42,
    0,
    0,
    0,
    8, // header, IFD0 at 8
    0,
    1, // one entry
    0x01,
    0x12,
    0,
    3,
    0,
    0,
    0,
    1,
    0,
    orientation,
    0,
    0, // Orientation, SHORT, 1
    0,
    0,
    0,
    0, // no next IFD
  ]);
  const body = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), tiff]);
  const app1 = Buffer.concat([
    Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 255]),
    body,
  ]);
  return Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]);
}
