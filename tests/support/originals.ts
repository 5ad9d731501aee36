// Small originals for the update tests, and qpdf rewriting them into the
// cross-reference kinds an original may come in (object streams, linearised).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument, StandardFonts, rgb } from "pdf-lib";

/** Three pages, each with a word and a blue box; its content leaves a
 * transformation in force (no closing Q), as many producers' pages do. */
export async function threePageOriginal(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < 3; i++) {
    const page = doc.addPage([300, 200]);
    page.drawText(`Page ${i + 1}`, { x: 30, y: 150, size: 18, font });
    page.drawRectangle({ x: 30, y: 30, width: 80, height: 40, color: rgb(0.2, 0.4, 0.9) });
  }
  return doc.save({ useObjectStreams: false });
}

/** `bytes` rewritten by qpdf with `args`. */
export function qpdfRewrite(bytes: Uint8Array, args: string[]): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), "velloria-qpdf-"));
  try {
    const input = join(dir, "in.pdf");
    const output = join(dir, "out.pdf");
    writeFileSync(input, bytes);
    execFileSync("qpdf", [...args, input, output]);
    return new Uint8Array(readFileSync(output));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
