// Reading a filled form back as other programs do: qpdf's view of the fields,
// poppler's text inside a field, and the ink of a field as poppler and mupdf
// draw it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parsePpm, renderPage, type Raster } from "../../support/poppler";

export interface QpdfField {
  fullname: string;
  value: unknown;
  annotation: { appearancestate: string; object: string };
}

/** `qpdf --json --json-key=acroform`'s fields, by full name (one per widget). */
export function qpdfFields(path: string): Map<string, QpdfField[]> {
  const json = JSON.parse(
    execFileSync("qpdf", ["--json", "--json-key=acroform", path], { encoding: "utf8" }),
  ) as { acroform: { fields: QpdfField[] } };
  const out = new Map<string, QpdfField[]>();
  for (const f of json.acroform.fields) {
    const list = out.get(f.fullname) ?? [];
    list.push(f);
    out.set(f.fullname, list);
  }
  return out;
}

/** qpdf writes a text value as "u:…". */
export const qpdfText = (v: unknown) => (typeof v === "string" ? v.replace(/^u:/, "") : v);

/** What pdftotext reads inside a rectangle of page 1 (page units, y up). */
export function textInRect(
  path: string,
  rect: readonly number[],
  pageHeight: number,
  pageNumber = 1,
): string {
  const [x1, y1, x2, y2] = rect as [number, number, number, number];
  return execFileSync(
    "pdftotext",
    [
      "-f",
      `${pageNumber}`,
      "-l",
      `${pageNumber}`,
      "-r",
      "72",
      "-x",
      `${Math.floor(x1)}`,
      "-y",
      `${Math.floor(pageHeight - y2)}`,
      "-W",
      `${Math.ceil(x2 - x1)}`,
      "-H",
      `${Math.ceil(y2 - y1)}`,
      path,
      "-",
    ],
    { encoding: "utf8" },
  );
}

/** Text as a reader compares it: composed, no bidi marks, no spaces. */
export const squeezed = (text: string) =>
  text
    .normalize("NFC")
    .replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, "")
    .replace(/\s+/g, "");

/** The resolution fields are compared at: small field text (6 pt) is a
 * handful of pixels at 72 dpi, where anti-aliasing alone moves an edge. */
export const DPI = 144;

export function renderMupdf(path: string, pageNumber = 1): Raster {
  const dir = mkdtempSync(join(tmpdir(), "velloria-mupdf-"));
  try {
    const out = join(dir, "page.ppm");
    execFileSync(
      "mutool",
      ["draw", "-q", "-r", `${DPI}`, "-c", "rgb", "-o", out, path, `${pageNumber}`],
      {
        stdio: ["ignore", "ignore", "pipe"],
      },
    );
    return parsePpm(readFileSync(out));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function renderPoppler(path: string, pageNumber = 1): Raster {
  return renderPage(path, pageNumber, ["-r", `${DPI}`]);
}

export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The box of dark ink inside a field's rectangle (page units, y up, from
 * the crop box's corner), its border left out; in pixels at DPI. */
export function inkBox(
  r: Raster,
  rect: readonly number[],
  pageHeight: number,
  inset = 4,
): Box | null {
  const k = DPI / 72;
  const [x1, y1, x2, y2] = rect.map((v) => v * k) as [number, number, number, number];
  pageHeight *= k;
  let box: Box | null = null;
  const top = Math.ceil(pageHeight - y2) + inset;
  const bottom = Math.floor(pageHeight - y1) - inset;
  for (let y = top; y < bottom; y++) {
    for (let x = Math.ceil(x1) + inset; x < Math.floor(x2) - inset; x++) {
      const i = (y * r.width + x) * 3;
      if (Math.min(r.data[i]!, r.data[i + 1]!) >= 100) continue;
      if (!box) box = { x0: x, y0: y, x1: x + 1, y1: y + 1 };
      else {
        box.x0 = Math.min(box.x0, x);
        box.y0 = Math.min(box.y0, y);
        box.x1 = Math.max(box.x1, x + 1);
        box.y1 = Math.max(box.y1, y + 1);
      }
    }
  }
  return box;
}

/** The largest distance between two boxes' edges; Infinity when one is missing. */
export function boxDistance(a: Box | null, b: Box | null): number {
  if (!a && !b) return 0;
  if (!a || !b) return Infinity;
  return Math.max(
    Math.abs(a.x0 - b.x0),
    Math.abs(a.y0 - b.y0),
    Math.abs(a.x1 - b.x1),
    Math.abs(a.y1 - b.y1),
  );
}
