// Rendering a saved document with mupdf, the second independent viewer the
// tests compare with poppler.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parsePpm, type Raster } from "./poppler";

/** One page (numbered from 1) as `mutool draw` shows it at `dpi`, annotations drawn. */
export function renderWithMupdf(pdf: Uint8Array, pageNumber: number, dpi = 72): Raster {
  const scratch = mkdtempSync(join(tmpdir(), "velloria-mupdf-"));
  try {
    const file = join(scratch, "in.pdf");
    const out = join(scratch, "out.ppm");
    writeFileSync(file, pdf);
    execFileSync(
      "mutool",
      ["draw", "-q", "-r", `${dpi}`, "-c", "rgb", "-o", out, file, `${pageNumber}`],
      {
        timeout: 120_000,
        stdio: ["ignore", "ignore", "pipe"],
      },
    );
    return parsePpm(readFileSync(out));
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}
