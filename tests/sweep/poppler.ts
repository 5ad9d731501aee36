// Reading a saved document as a user's other tools do: poppler for text,
// pictures and pages, qpdf for structure. Every call is bounded.
import { run } from "../desktop/process";

export interface Word {
  text: string;
  page: number; // 1-based
  xMin: number;
  yMin: number;
  pageWidth: number;
  pageHeight: number;
}

/** Words with their boxes, as `pdftotext -bbox` gives them. */
export async function words(path: string): Promise<Word[]> {
  const r = await run("pdftotext", ["-bbox", path, "-"], { timeoutMs: 120_000 });
  if (r.code !== 0) throw new Error(`pdftotext failed (${r.code}): ${r.stderr.slice(0, 300)}`);
  const out: Word[] = [];
  let page = 0;
  let pageWidth = 0;
  let pageHeight = 0;
  for (const line of r.stdout.split("\n")) {
    const p = /<page width="([\d.]+)" height="([\d.]+)"/.exec(line);
    if (p) {
      page++;
      pageWidth = Number(p[1]);
      pageHeight = Number(p[2]);
      continue;
    }
    const m = /<word xMin="([\d.-]+)" yMin="([\d.-]+)"[^>]*>([^<]*)<\/word>/.exec(line);
    if (m)
      out.push({ text: m[3], xMin: Number(m[1]), yMin: Number(m[2]), page, pageWidth, pageHeight });
  }
  return out;
}

/** How many pictures each page draws, as `pdfimages -list` counts them (null if it fails). */
export async function picturesPerPage(path: string): Promise<Map<number, number> | null> {
  const r = await run("pdfimages", ["-list", path], { timeoutMs: 120_000 });
  if (r.code !== 0) return null;
  const counts = new Map<number, number>();
  for (const line of r.stdout.trim().split("\n").slice(2)) {
    const page = Number(line.trim().split(/\s+/)[0]);
    if (page > 0) counts.set(page, (counts.get(page) ?? 0) + 1);
  }
  return counts;
}

export async function pageCount(path: string): Promise<number | null> {
  const r = await run("pdfinfo", [path], { timeoutMs: 60_000 });
  const m = /^Pages:\s+(\d+)/m.exec(r.stdout);
  return m ? Number(m[1]) : null;
}

/** `qpdf --check`: its exit status and its first lines. */
export async function qpdfCheck(path: string): Promise<{ code: number | null; text: string }> {
  const r = await run("qpdf", ["--check", path], { timeoutMs: 120_000 });
  return { code: r.code, text: (r.stdout + r.stderr).split("\n").slice(0, 4).join(" | ") };
}
