// Small documents and pictures the desktop tests make for themselves.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import { PDFDocument, StandardFonts, rgb } from "pdf-lib";

/** The blue of the square drawn on every generated page. */
export const PAGE_SQUARE_RGB: [number, number, number] = [38, 89, 204];

/** A Letter-size document; every page has a "Page N" heading and a blue square. */
export async function makePdf(pageCount: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < pageCount; i++) {
    const page = doc.addPage([612, 792]);
    page.drawText(`Page ${i + 1}`, { x: 72, y: 700, size: 28, font, color: rgb(0, 0, 0) });
    page.drawRectangle({
      x: 72,
      y: 480,
      width: 144,
      height: 144,
      color: rgb(38 / 255, 89 / 255, 204 / 255),
    });
  }
  return doc.save();
}

/** A one-page document of about `megabytes` MB whose cross-reference table
 * points nowhere, so qpdf rebuilds it by reading every line of the file: most
 * of the bytes are an unused stream of short drawing lines, slow to scan. */
export function makeDamagedPdf(megabytes: number): Buffer {
  const head = Buffer.from(
    "%PDF-1.7\n" +
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n" +
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n" +
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>\nendobj\n" +
      "4 0 obj\n<< /Length 16 >>\nstream\n72 72 m 540 72 l\nendstream\nendobj\n",
    "latin1",
  );
  const line = Buffer.from("0 0 m 10 10 l S\n", "latin1");
  const body = Buffer.alloc(Math.floor((megabytes * 1024 * 1024) / line.length) * line.length);
  for (let at = 0; at < body.length; at += line.length) line.copy(body, at);
  return Buffer.concat([
    head,
    Buffer.from(`5 0 obj\n<< /Length ${body.length} >>\nstream\n`, "latin1"),
    body,
    Buffer.from(
      "\nendstream\nendobj\n" +
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 6 /Root 1 0 R >>\n" +
        "startxref\n999999999\n%%EOF\n",
      "latin1",
    ),
  ]);
}

/** A PNG of one colour (8-bit RGB). */
export function makePng(width: number, height: number, color: [number, number, number]): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([
    Buffer.from([0]),
    Buffer.from(Array.from({ length: width }, () => color).flat()),
  ]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A fresh folder for one test file's fixtures and outputs. */
export class FixtureDir {
  readonly path = mkdtempSync(join(tmpdir(), "velloria-desktop-"));

  write(name: string, bytes: Uint8Array | string): string {
    const full = join(this.path, name);
    writeFileSync(full, bytes);
    return full;
  }

  file(name: string): string {
    return join(this.path, name);
  }

  remove(): void {
    rmSync(this.path, { recursive: true, force: true });
  }
}
