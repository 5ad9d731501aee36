// Reading a saved document as a user's other tools do: poppler for text,
// pictures and pages, qpdf for structure. Each function takes the document as
// a path or as bytes (written to a temporary file first); every run is
// bounded in time.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** A document on disk, or its bytes. */
export type PdfInput = string | Uint8Array;

const TIMEOUT_MS = 120_000;
const MAX_OUTPUT = 256 * 1024 * 1024;

/** Runs `fn` with the document as a file, and a scratch folder beside it. */
function withFile<T>(pdf: PdfInput, fn: (file: string, scratch: string) => T): T {
  const scratch = mkdtempSync(join(tmpdir(), "velloria-pdf-"));
  try {
    let file = pdf as string;
    if (typeof pdf !== "string") {
      file = join(scratch, "in.pdf");
      writeFileSync(file, pdf);
    }
    return fn(file, scratch);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

function tool(cmd: string, args: string[]): string {
  return execFileSync(cmd, args, { encoding: "utf8", timeout: TIMEOUT_MS, maxBuffer: MAX_OUTPUT });
}

export interface Word {
  /** Index of the page, from 0. */
  page: number;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
  text: string;
  /** The size of the word's page as poppler shows it (its rotation applied). */
  pageWidth: number;
  pageHeight: number;
}

/** Words with their boxes, y measured downwards from the page's top (pdftotext -bbox). */
export function wordsOf(pdf: PdfInput): Word[] {
  return withFile(pdf, (file) => {
    const html = tool("pdftotext", ["-bbox", file, "-"]);
    const words: Word[] = [];
    let page = -1;
    let pageWidth = 0;
    let pageHeight = 0;
    for (const line of html.split("\n")) {
      const p = /<page width="([\d.]+)" height="([\d.]+)"/.exec(line);
      if (p) {
        page++;
        pageWidth = +p[1]!;
        pageHeight = +p[2]!;
        continue;
      }
      const m =
        /<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">(.*)<\/word>/.exec(
          line,
        );
      if (m) {
        words.push({
          page,
          xMin: +m[1]!,
          yMin: +m[2]!,
          xMax: +m[3]!,
          yMax: +m[4]!,
          text: m[5]!,
          pageWidth,
          pageHeight,
        });
      }
    }
    return words;
  });
}

/** Helvetica's ascent and descent as poppler measures words: a word's box runs
 * from 0.718 of the size above its baseline to 0.207 below. */
export const HELVETICA_ASCENT = 0.718;
export const HELVETICA_DESCENT = 0.207;

export interface ListedImage {
  /** Page number, from 1. */
  page: number;
  type: string;
  width: number;
  height: number;
  color: string;
  enc: string;
}

/** The pictures each page draws, as `pdfimages -list` lists them. */
export function imagesOf(pdf: PdfInput): ListedImage[] {
  return withFile(pdf, (file) =>
    tool("pdfimages", ["-list", file])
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
      }),
  );
}

/** How many pictures each page (numbered from 1) draws; null when pdfimages
 * cannot read the document. */
export function picturesPerPage(pdf: PdfInput): Map<number, number> | null {
  let images: ListedImage[];
  try {
    images = imagesOf(pdf);
  } catch {
    return null;
  }
  const counts = new Map<number, number>();
  for (const { page } of images) counts.set(page, (counts.get(page) ?? 0) + 1);
  return counts;
}

/** What pdfinfo says of the document ("" when it cannot read it). */
export function pdfInfo(pdf: PdfInput): string {
  return withFile(pdf, (file) => {
    const r = spawnSync("pdfinfo", [file], { encoding: "utf8", timeout: TIMEOUT_MS });
    return r.status === 0 ? r.stdout : "";
  });
}

/** The page count pdfinfo reads; null when it cannot read one. */
export function pageCount(pdf: PdfInput): number | null {
  const m = /^Pages:\s+(\d+)/m.exec(pdfInfo(pdf));
  return m ? Number(m[1]) : null;
}

/** `qpdf --check`: its exit status (0 clean, 3 warnings, 2 errors) and what it said. */
export function qpdfCheck(pdf: PdfInput): { code: number | null; output: string } {
  return withFile(pdf, (file) => {
    const r = spawnSync("qpdf", ["--check", file], {
      encoding: "utf8",
      timeout: TIMEOUT_MS,
      maxBuffer: MAX_OUTPUT,
    });
    return { code: r.status, output: (r.stdout ?? "") + (r.stderr ?? "") };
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
export function renderPage(pdf: PdfInput, pageNumber: number, args: string[]): Raster {
  return withFile(pdf, (file, scratch) => {
    const out = join(scratch, "r");
    tool("pdftoppm", [
      "-cropbox",
      "-f",
      `${pageNumber}`,
      "-l",
      `${pageNumber}`,
      ...args,
      "-singlefile",
      file,
      out,
    ]);
    return parsePpm(readFileSync(`${out}.ppm`));
  });
}

export function parsePpm(buf: Buffer): Raster {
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

export interface ListedFont {
  name: string;
  type: string;
  embedded: boolean;
  subset: boolean;
  unicode: boolean;
}

/** The fonts a document uses, as pdffonts lists them. */
export function fontsOf(pdf: PdfInput): ListedFont[] {
  return withFile(pdf, (file) =>
    tool("pdffonts", [file])
      .split("\n")
      .slice(2)
      .filter((line) => line.trim() !== "")
      .map((line) => {
        // name, type (may hold spaces), encoding, then emb sub uni yes/no, object id
        const m = /^(\S+)\s+(.+?)\s+(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$/.exec(
          line,
        );
        if (!m) throw new Error(`pdffonts line not understood: ${line}`);
        return {
          name: m[1]!,
          type: m[2]!,
          embedded: m[4] === "yes",
          subset: m[5] === "yes",
          unicode: m[6] === "yes",
        };
      }),
  );
}
