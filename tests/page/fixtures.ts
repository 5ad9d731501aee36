// PDFs made in Node for the page tests and the benchmarks: ordinary documents
// with pdf-lib, and a few hand-written byte streams for what pdf-lib cannot
// make (encryption, damage).
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  PDFDocument,
  PDFName,
  PDFNumber,
  PDFPageTree,
  type PDFRef,
  StandardFonts,
  degrees,
  rgb,
} from "pdf-lib";

/** One page to generate: its media box size in PDF units, its own /Rotate,
 * and an optional label drawn near its top-left corner. */
export interface PageSpec {
  width: number;
  height: number;
  rotate?: 0 | 90 | 180 | 270;
  label?: string;
}

export const LETTER: PageSpec = { width: 612, height: 792 };
export const A4: PageSpec = { width: 595.28, height: 841.89 };
export const LANDSCAPE: PageSpec = { width: 792, height: 612 };

/** A document with the given pages; each page carries a black label (by
 * default "Page N") and a filled square so its picture differs from blank. */
export async function makePdf(pages: PageSpec[]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  pages.forEach((shape, i) => {
    const page = doc.addPage([shape.width, shape.height]);
    if (shape.rotate) page.setRotation(degrees(shape.rotate));
    const size = Math.max(6, Math.min(24, shape.width / 20));
    page.drawText(shape.label ?? `Page ${i + 1}`, {
      x: 36,
      y: shape.height - 36 - size,
      size,
      font,
      color: rgb(0, 0, 0),
    });
    page.drawRectangle({
      x: 36,
      y: 36,
      width: Math.min(72, shape.width / 4),
      height: Math.min(72, shape.height / 4),
      color: rgb(0.15, 0.35, 0.8),
    });
  });
  return doc.save();
}

/** How a document's page tree is shaped: "flat" holds every page as a kid of
 * the root (as pdf-lib and LibreOffice write it); "balanced" groups pages in
 * nodes of at most `TREE_FANOUT` kids (as Acrobat and pdfTeX write it). */
export type PageTree = "flat" | "balanced";
const TREE_FANOUT = 10;

/** `count` alike Letter pages, each with a few lines of text (benchmarks and
 * the long-document tests: only the page count differs between sizes). */
export async function makeTextPdf(
  count: number,
  shape: PageSpec = LETTER,
  tree: PageTree = "flat",
): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < count; i++) {
    const page = doc.addPage([shape.width, shape.height]);
    // One font resource per page, as producers write it (pdf-lib would add a
    // fresh resource name for every line drawn with an explicit font).
    page.setFont(font);
    page.drawText(`Page ${i + 1}`, { x: 72, y: shape.height - 96, size: 28 });
    for (let line = 0; line < 30; line++) {
      page.drawText(`Line ${line + 1}: the quick brown fox jumps over the lazy dog.`, {
        x: 72,
        y: shape.height - 140 - line * 18,
        size: 11,
      });
    }
  }
  if (tree === "balanced") balancePageTree(doc);
  return doc.save();
}

/** Regroups the root's kids, in order, into intermediate nodes of at most
 * `TREE_FANOUT` kids, level by level, until the root holds at most that many. */
function balancePageTree(doc: PDFDocument): void {
  const context = doc.context;
  const rootRef = doc.catalog.get(PDFName.of("Pages")) as PDFRef;
  const root = doc.catalog.Pages();
  let level = root.Kids().asArray() as PDFRef[];
  while (level.length > TREE_FANOUT) {
    const above: PDFRef[] = [];
    for (let i = 0; i < level.length; i += TREE_FANOUT) {
      const node = PDFPageTree.withContext(context, rootRef);
      const nodeRef = context.register(node);
      let pages = 0;
      for (const kidRef of level.slice(i, i + TREE_FANOUT)) {
        const kid = context.lookup(kidRef) as PDFPageTree;
        kid.set(PDFName.of("Parent"), nodeRef);
        node.Kids().push(kidRef);
        const count = kid.get(PDFName.of("Count"));
        pages += count instanceof PDFNumber ? count.asNumber() : 1;
      }
      node.set(PDFName.of("Count"), PDFNumber.of(pages));
      above.push(nodeRef);
    }
    level = above;
  }
  root.set(PDFName.of("Kids"), context.obj(level));
}

/** A well-formed document whose page tree holds no page. */
export async function makeEmptyPagesPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  return doc.save({ addDefaultPage: false });
}

/** Bytes that are not a PDF at all: pdf.js finds no document structure. */
export const GARBAGE = new TextEncoder().encode("oops\nthis is not a PDF file\n");
export const EMPTY = new Uint8Array(0);

// ---- hand-written documents -------------------------------------------------

/** Serialises numbered objects (1..n, object 1 the catalog) into a classic
 * PDF with a correct cross-reference table. `trailerExtra` is added to the
 * trailer dictionary. Objects are latin-1 text (binary bytes kept as is). */
export function writeRawPdf(objects: string[], trailerExtra = ""): Uint8Array {
  let out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) out += `${String(off).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R ${trailerExtra} >>\nstartxref\n${xref}\n%%EOF\n`;
  return Uint8Array.from(out, (c) => c.charCodeAt(0) & 0xff);
}

function rc4(key: Uint8Array, data: Uint8Array): Uint8Array {
  const s = Array.from({ length: 256 }, (_, i) => i);
  for (let i = 0, j = 0; i < 256; i++) {
    j = (j + s[i] + key[i % key.length]) & 0xff;
    [s[i], s[j]] = [s[j], s[i]];
  }
  const out = new Uint8Array(data.length);
  for (let n = 0, i = 0, j = 0; n < data.length; n++) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    [s[i], s[j]] = [s[j], s[i]];
    out[n] = data[n] ^ s[(s[i] + s[j]) & 0xff];
  }
  return out;
}

const md5 = (...parts: Uint8Array[]): Uint8Array => {
  const h = createHash("md5");
  for (const p of parts) h.update(p);
  return new Uint8Array(h.digest());
};
const latin1 = (bytes: Uint8Array): string => String.fromCharCode(...bytes);
const hex = (bytes: Uint8Array): string => Buffer.from(bytes).toString("hex");

const PASSWORD_PAD = Uint8Array.from(
  Buffer.from("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A", "hex"),
);

/** The objects and trailer entries of a one-page document under the standard
 * security handler (RC4, 40-bit, revision 2) with the user password
 * `userPassword`; its page says "Sealed". */
function rc4Sealed(userPassword: string, seed: string): { objects: string[]; trailer: string } {
  const id = md5(new TextEncoder().encode(seed));
  const owner = md5(new TextEncoder().encode("owner")); // any 32 bytes will do
  const ownerEntry = Uint8Array.from([...owner, ...owner]);
  const permissions = -4;
  const p = new Uint8Array(4);
  new DataView(p.buffer).setInt32(0, permissions, true);
  const user = new TextEncoder().encode(userPassword);
  const padded = Uint8Array.from([...user, ...PASSWORD_PAD].slice(0, 32));
  const key = md5(padded, ownerEntry, p, id).slice(0, 5);
  const userEntry = rc4(key, PASSWORD_PAD);

  const objectKey = (num: number): Uint8Array =>
    md5(key, Uint8Array.from([num & 0xff, (num >> 8) & 0xff, (num >> 16) & 0xff, 0, 0])).slice(
      0,
      10,
    );
  const content = new TextEncoder().encode(
    "0.1 0.3 0.8 rg 72 72 200 200 re f BT /F1 24 Tf 72 500 Td (Sealed) Tj ET",
  );
  const sealed = rc4(objectKey(4), content);
  return {
    objects: [
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
      `<< /Length ${sealed.length} >>\nstream\n${latin1(sealed)}\nendstream`,
      `<< /Filter /Standard /V 1 /R 2 /O <${hex(ownerEntry)}> /U <${hex(userEntry)}> /P ${permissions} >>`,
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ],
    trailer: `/ID [<${hex(id)}> <${hex(id)}>]`,
  };
}

/** A one-page document under the standard security handler (RC4, 40-bit,
 * revision 2). With `needsPassword` its user password is "secret", so a
 * viewer that supplies none is refused; without it the user password is
 * empty and the document opens (and draws its page) without asking. */
export function makeEncryptedPdf(needsPassword: boolean): Uint8Array {
  const { objects, trailer } = rc4Sealed(
    needsPassword ? "secret" : "",
    `velloria-${needsPassword}`,
  );
  return writeRawPdf(objects, `/Encrypt 5 0 R ${trailer}`);
}

/** An encrypted document (user password `userPassword`) whose cross-reference
 * offset points nowhere and which holds an earlier trailer without /Encrypt.
 * pdf.js, rebuilding it, prefers the trailer that names the encryption and
 * decrypts the page; qpdf takes the first trailer and reads the document as
 * unencrypted, its page contents still sealed. */
export function makeProtectionLostPdf(userPassword: string): Uint8Array {
  const { objects, trailer } = rc4Sealed(userPassword, `velloria-lost-${userPassword}`);
  let text = latin1(writeRawPdf(objects, `/Encrypt 5 0 R ${trailer}`));
  const first = text.indexOf("1 0 obj");
  text = `${text.slice(0, first)}trailer\n<< /Size 7 /Root 1 0 R ${trailer} >>\n${text.slice(first)}`;
  text = text.replace(/startxref\n\d+/, "startxref\n999999");
  return Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);
}

/** A one-page document that pdf.js shows and pdf-lib loads, but on which
 * pdf-lib stops while drawing: its page's /Parent is `parent` (an array, or a
 * dictionary that is no page tree node), or its /Resources is an array. */
export function makeMisshapenPagePdf(
  wrong: "parent-array" | "parent-dict" | "resources-array",
): Uint8Array {
  const content = "0.1 0.3 0.8 rg 72 72 200 200 re f BT /F1 24 Tf 72 500 Td (Misshapen) Tj ET";
  const fonts = "<< /Font << /F1 6 0 R >> >>";
  const parent = wrong === "resources-array" ? "2 0 R" : "5 0 R";
  const resources = wrong === "resources-array" ? "5 0 R" : fonts;
  return writeRawPdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent ${parent} /MediaBox [0 0 612 792] /Contents 4 0 R /Resources ${resources} >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    wrong === "parent-dict" ? "<< /Producer (elsewhere) >>" : "[/PDF /Text]",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ]);
}

/** A document of `count` Letter pages in which page `broken` (1-based) cannot
 * be drawn: its content's length is an object whose cross-reference entry
 * points into another object. The document loads and every page has its
 * size; drawing that page fails ("Bad (uncompressed) XRef entry"). */
export function makeBrokenPagePdf(count = 1, broken = 1): Uint8Array {
  const lengthObject = 3 + 2 * count;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${Array.from({ length: count }, (_, i) => `${3 + 2 * i} 0 R`).join(" ")}] /Count ${count} >>`,
  ];
  for (let i = 0; i < count; i++) {
    const content = `0.1 0.3 0.8 rg 72 72 100 100 re f BT /F1 24 Tf ET`;
    const length = i + 1 === broken ? `${lengthObject} 0 R` : String(content.length);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${4 + 2 * i} 0 R >>`,
      `<< /Length ${length} >>\nstream\n${content}\nendstream`,
    );
  }
  objects.push("45");
  const text = latin1(writeRawPdf(objects));
  // Point the length object's entry (the table's last) at object 3 instead.
  const lastEntry = text.lastIndexOf(" 00000 n \n") - 10;
  const object3 = /(\d{10}) 00000 n \n/g;
  const entries = [...text.slice(text.indexOf("xref\n")).matchAll(object3)];
  const patched = text.slice(0, lastEntry) + entries[2][1] + text.slice(lastEntry + 10);
  return Uint8Array.from(patched, (c) => c.charCodeAt(0) & 0xff);
}

/** A document whose first page is slow to draw (`shapes` small filled
 * squares) followed by `count - 1` plain pages: an opening of it stays under
 * way for a while after its pages are laid out. */
export function makeSlowFirstPagePdf(count = 1, shapes = 200_000): Uint8Array {
  const parts: string[] = [];
  for (let i = 0; i < shapes; i++) {
    parts.push(`${(i * 7) % 600} ${(i * 13) % 780} 3 3 re f`);
  }
  const heavy = `0.2 0.4 0.8 rg ${parts.join(" ")}`;
  const plain = "0.1 0.3 0.8 rg 72 72 100 100 re f";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${Array.from({ length: count }, (_, i) => `${3 + 2 * i} 0 R`).join(" ")}] /Count ${count} >>`,
  ];
  for (let i = 0; i < count; i++) {
    const content = i === 0 ? heavy : plain;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${4 + 2 * i} 0 R >>`,
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    );
  }
  return writeRawPdf(objects);
}

/** A one-page document encrypted by the qpdf CLI with AES-256, the user
 * password `password` and the owner password "owner-pw". */
export function aes256(password: string): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), "velloria-aes256-"));
  try {
    writeFileSync(join(dir, "plain.pdf"), makeEncryptedPdf(false));
    execFileSync("qpdf", [
      "--decrypt",
      join(dir, "plain.pdf"),
      "--encrypt",
      password,
      "owner-pw",
      "256",
      "--",
      join(dir, "sealed.pdf"),
    ]);
    return readFileSync(join(dir, "sealed.pdf"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A page of a test document by its boxes: media box, crop box (or none),
 * /Rotate, /UserUnit. */
export interface PageBoxes {
  name: string;
  media: number[];
  crop?: number[];
  rotate: number;
  unit?: number;
}

/** A document with one empty page per entry of `pages`. */
export async function boxedPagesPdf(pages: readonly PageBoxes[]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  for (const p of pages) {
    const page = doc.addPage();
    const [x0, y0, x1, y1] = p.media as [number, number, number, number];
    page.setMediaBox(x0, y0, x1 - x0, y1 - y0);
    if (p.crop) {
      const [c0, c1, c2, c3] = p.crop as [number, number, number, number];
      page.setCropBox(c0, c1, c2 - c0, c3 - c1);
    }
    page.setRotation(degrees(p.rotate));
    if (p.unit) page.node.set(PDFName.of("UserUnit"), PDFNumber.of(p.unit));
  }
  return doc.save();
}
