// Which text each glyph stands for, so that other programs can select, search
// and copy what was typed: the ToUnicode map of a font and the decision to
// give a run /ActualText where glyphs and characters do not pair off.
import { codeHex, utf16Hex } from "../../core/fontEncoding";
import type { ShapedRun } from "../../core/fontHost";

/** One cluster of a shaped run: characters that were shaped together and the
 * glyphs that draw them. */
export interface Cluster {
  /** UTF-16 offsets into the line. */
  start: number;
  end: number;
  text: string;
  /** Glyph ids in logical order (visual order reversed in a right-to-left run). */
  gids: number[];
}

/** The run's clusters in logical order. A cluster reaches up to the next
 * cluster's start (or the run's end); the first one starts with the run, so no
 * character of the run is left out. */
export function runClusters(run: ShapedRun, line: string): Cluster[] {
  const logical = run.rtl ? [...run.glyphs].reverse() : run.glyphs;
  const byStart = new Map<number, number[]>();
  for (const glyph of logical) {
    const start = Math.min(Math.max(glyph.cluster, run.start), run.end);
    const gids = byStart.get(start);
    if (gids) gids.push(glyph.gid);
    else byStart.set(start, [glyph.gid]);
  }
  const starts = [...byStart.keys()].sort((a, b) => a - b);
  return starts.map((start, i) => {
    const from = i === 0 ? run.start : start;
    const end = i + 1 < starts.length ? starts[i + 1]! : run.end;
    return { start: from, end, text: line.slice(from, end), gids: byStart.get(start)! };
  });
}

/** The text each glyph of a face stands for, learnt from the clusters it
 * appears in. A glyph that draws a cluster alone stands for that cluster's
 * text. The glyphs of a larger cluster share out its characters, in order,
 * after those their fellow glyphs already stand for; a glyph left without any
 * gets no entry. The first answer for a glyph wins: another use of the same
 * glyph with other text is a case for /ActualText. */
export function glyphUnicodes(clusters: Iterable<Cluster>): Map<number, string> {
  const all = [...clusters];
  const map = new Map<number, string>();
  for (const c of all) {
    if (c.gids.length === 1 && c.text !== "" && !map.has(c.gids[0]!)) map.set(c.gids[0]!, c.text);
  }
  for (const c of all) {
    if (c.gids.length < 2) continue;
    const remaining = [...c.text];
    const unmapped: number[] = [];
    for (const gid of c.gids) {
      const known = map.get(gid);
      if (known === undefined) {
        if (!unmapped.includes(gid)) unmapped.push(gid);
        continue;
      }
      for (const ch of known) {
        const at = remaining.indexOf(ch);
        if (at >= 0) remaining.splice(at, 1);
      }
    }
    unmapped.forEach((gid, i) => {
      if (i >= remaining.length) return;
      const last = i === unmapped.length - 1;
      map.set(gid, last ? remaining.slice(i).join("") : remaining[i]!);
    });
  }
  return map;
}

/** Whether a run needs /ActualText to give back its text: its glyphs and
 * characters do not pair off one to one in the same order, or a glyph's
 * ToUnicode entry says something else than this cluster. */
export function needsActualText(
  run: ShapedRun,
  line: string,
  unicodeOf: (gid: number) => string | undefined,
): boolean {
  for (let i = 1; i < run.glyphs.length; i++) {
    const prev = run.glyphs[i - 1]!.cluster;
    const here = run.glyphs[i]!.cluster;
    if (run.rtl ? here > prev : here < prev) return true;
  }
  for (const c of runClusters(run, line)) {
    if (c.gids.length !== 1) return true;
    if ([...c.text].length !== 1) return true;
    if (unicodeOf(c.gids[0]!) !== c.text) return true;
  }
  return false;
}

/** A ToUnicode CMap for two-byte codes. */
export function toUnicodeCMap(entries: Iterable<readonly [number, string]>): string {
  const sorted = [...entries].filter(([, text]) => text !== "").sort((a, b) => a[0] - b[0]);
  const lines = [
    "/CIDInit /ProcSet findresource begin",
    "12 dict begin",
    "begincmap",
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
    "/CMapName /Adobe-Identity-UCS def",
    "/CMapType 2 def",
    "1 begincodespacerange",
    "<0000> <FFFF>",
    "endcodespacerange",
  ];
  // A block may hold at most 100 entries.
  for (let i = 0; i < sorted.length; i += 100) {
    const block = sorted.slice(i, i + 100);
    lines.push(`${block.length} beginbfchar`);
    for (const [code, text] of block) lines.push(`<${codeHex(code)}> <${utf16Hex(text)}>`);
    lines.push("endbfchar");
  }
  lines.push("endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end", "");
  return lines.join("\n");
}
