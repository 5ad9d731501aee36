// Where a field's text goes inside its box: one layout for the screen and for
// the appearance the file gets, so both show the same lines at the same size.
// Works in the widget's own units (its box after /MK /R), y upwards from the
// box's bottom, as an appearance stream draws. Input: the text measured by the
// host's shaping (cluster advances in em) and the face's vertical metrics.
import type { FaceInfo, ShapedLine } from "./fontHost";
import { graphemes } from "./formField";

export interface FieldBox {
  width: number;
  height: number;
  /** The border's width; the text stays inside it. */
  border: number;
}

/** Vertical metrics of the face, in em (descent negative). */
export interface FaceMetrics {
  ascent: number;
  descent: number;
  lineGap?: number;
}

/** Metrics for a face the host gave none for (Helvetica's). */
export const FALLBACK_METRICS: FaceMetrics = { ascent: 0.718, descent: -0.207 };

/** The vertical metrics, in em, that hold every face a text uses (a
 * fallback face for CJK reaches higher than the field's own); Helvetica's
 * when the host gave none. */
export function faceMetrics(faces: readonly FaceInfo[]): FaceMetrics {
  const known = faces.filter((f) => f.ascent !== undefined && f.descent !== undefined);
  if (known.length === 0) return FALLBACK_METRICS;
  const em = (f: FaceInfo, v: number | undefined) => (v ?? 0) / (f.unitsPerEm || 1000);
  return {
    ascent: Math.max(...known.map((f) => em(f, f.ascent))),
    descent: Math.min(...known.map((f) => em(f, f.descent))),
    lineGap: em(known[0]!, known[0]!.lineGap),
  };
}

/** A run of characters the shaper drew together, with its advance, em. */
export interface MeasuredCluster {
  /** UTF-16 offsets into the paragraph. */
  start: number;
  end: number;
  advance: number;
}

export interface MeasuredParagraph {
  text: string;
  /** Logical order; together they cover the text. */
  clusters: MeasuredCluster[];
}

export type FieldTextMode = "single" | "multiline" | "comb";

export interface LayoutRequest {
  box: FieldBox;
  metrics: FaceMetrics;
  /** /DA size; 0 fits the text to the box. */
  size: number;
  /** /Q: 0 left, 1 centre, 2 right. */
  align: 0 | 1 | 2;
  mode: FieldTextMode;
  /** Comb cells (MaxLen). */
  maxLen: number;
  /** Single and comb fields use the first paragraph only. */
  paragraphs: MeasuredParagraph[];
  /** Right-to-left text: comb cells fill from the right. */
  rtl?: boolean;
}

export interface LaidLine {
  paragraph: number;
  /** UTF-16 offsets into the paragraph; trailing spaces left out. */
  start: number;
  end: number;
  /** Measured width, page units. */
  width: number;
  /** Left end of the line and its baseline. */
  x: number;
  baseline: number;
}

export interface FieldLayout {
  size: number;
  /** Single and multi-line fields; comb fields give one line per cell. */
  lines: LaidLine[];
  /** Drawing is clipped to this box: [x, y, width, height]. */
  clip: [number, number, number, number];
}

/** Room left and right of the text inside the border, page units. */
export const TEXT_PADDING = 2;
/** Auto size never goes below this, nor (in multi-line fields) above the largest. */
export const MIN_AUTO_SIZE = 4;
export const MAX_AUTO_MULTILINE = 12;
/** Steps in which multi-line auto size is tried. */
const AUTO_STEP = 0.25;

const floor2 = (n: number) => Math.floor(n * 100 + 1e-6) / 100;

/** The clusters of a shaped line in logical order with their advances in em. */
export function measuredClusters(
  text: string,
  line: ShapedLine,
  unitsPerEm: (face: string) => number,
): MeasuredCluster[] {
  const byStart = new Map<number, number>();
  for (const run of line.runs) {
    const upem = unitsPerEm(run.face) || 1000;
    for (const g of run.glyphs) {
      const start = Math.min(Math.max(g.cluster, run.start), run.end);
      byStart.set(start, (byStart.get(start) ?? 0) + g.ax / upem);
    }
  }
  const starts = [...byStart.keys()].sort((a, b) => a - b);
  return starts.map((start, i) => ({
    // The first cluster reaches back to the line's start, so no character is lost.
    start: i === 0 ? 0 : start,
    end: i + 1 < starts.length ? starts[i + 1]! : text.length,
    advance: byStart.get(start)!,
  }));
}

function rangeWidth(p: MeasuredParagraph, start: number, end: number): number {
  let w = 0;
  for (const c of p.clusters) if (c.start >= start && c.start < end) w += c.advance;
  return w;
}

/** Left end of a line of `width` by /Q inside the box. */
export function alignedX(box: FieldBox, align: 0 | 1 | 2, width: number): number {
  const pad = box.border + TEXT_PADDING;
  if (align === 1) return (box.width - width) / 2;
  if (align === 2) return box.width - pad - width;
  return pad;
}

function clipOf(box: FieldBox): [number, number, number, number] {
  const b = box.border;
  return [b, b, Math.max(0, box.width - 2 * b), Math.max(0, box.height - 2 * b)];
}

/** The baseline that centres one line of `size` in the box. */
function centredBaseline(box: FieldBox, m: FaceMetrics, size: number): number {
  const inner = box.height - 2 * box.border;
  return box.border + (inner - (m.ascent - m.descent) * size) / 2 - m.descent * size;
}

/** The size at which one line of `em` width fills the box. */
function singleAutoSize(box: FieldBox, m: FaceMetrics, em: number, cellWidth?: number): number {
  const fitHeight = (box.height - 2 * box.border - 2) / (m.ascent - m.descent);
  const room = cellWidth ?? box.width - 2 * (box.border + TEXT_PADDING);
  const fitWidth = em > 0 ? room / em : Infinity;
  return Math.max(MIN_AUTO_SIZE, floor2(Math.min(fitHeight, fitWidth)));
}

const wordSegmenter = new Intl.Segmenter(undefined, { granularity: "word" });
const SPACE = /^\s+$/u;

interface Piece {
  start: number;
  end: number;
  space: boolean;
}

/** Where a paragraph may break: word boundaries, each space run a piece. */
function pieces(text: string): Piece[] {
  return [...wordSegmenter.segment(text)].map((s) => ({
    start: s.index,
    end: s.index + s.segment.length,
    space: SPACE.test(s.segment),
  }));
}

/** Greedy wrapping of a paragraph at `size` into lines at most `room` wide;
 * spaces at a line's end hang (and are dropped after a break), a word wider
 * than the line breaks between clusters. Gives [start, end, width] per line. */
function wrap(p: MeasuredParagraph, size: number, room: number): [number, number, number][] {
  const lines: [number, number, number][] = [];
  let line: { start: number; end: number; width: number } | null = null;
  let pending = 0;
  const push = () => {
    if (line) lines.push([line.start, line.end, line.width]);
    line = null;
    pending = 0;
  };
  const extend = (start: number, end: number, w: number) => {
    if (line) {
      line.end = end;
      line.width += pending + w;
    } else line = { start, end, width: w };
    pending = 0;
  };
  for (const piece of pieces(p.text)) {
    const w = rangeWidth(p, piece.start, piece.end) * size;
    if (piece.space) {
      // Spaces a paragraph starts with are the writer's indentation.
      if (line) pending += w;
      else if (lines.length === 0) extend(piece.start, piece.end, w);
      continue;
    }
    if (line && (line as { width: number }).width + pending + w <= room) {
      extend(piece.start, piece.end, w);
      continue;
    }
    push();
    if (w <= room) {
      extend(piece.start, piece.end, w);
      continue;
    }
    for (const c of p.clusters) {
      if (c.start < piece.start || c.start >= piece.end) continue;
      const cw = c.advance * size;
      if (line && (line as { width: number }).width + cw > room) push();
      extend(c.start, c.end, cw);
    }
  }
  push();
  return lines.length > 0 ? lines : [[0, 0, 0]];
}

function lineHeight(m: FaceMetrics, size: number): number {
  return (m.ascent - m.descent + (m.lineGap ?? 0)) * size;
}

function multilineLayout(req: LayoutRequest, size: number): { lines: LaidLine[]; fits: boolean } {
  const { box, metrics: m } = req;
  const room = box.width - 2 * (box.border + TEXT_PADDING);
  const pitch = lineHeight(m, size);
  const top = box.height - box.border - TEXT_PADDING / 2;
  const lines: LaidLine[] = [];
  let baseline = top - m.ascent * size;
  req.paragraphs.forEach((p, pi) => {
    for (const [start, end, width] of wrap(p, size, room)) {
      lines.push({
        paragraph: pi,
        start,
        end,
        width,
        x: alignedX(box, req.align, width),
        baseline,
      });
      baseline -= pitch;
    }
  });
  const last = lines[lines.length - 1];
  const fits =
    !last ||
    (last.baseline + m.descent * size >= box.border - 1e-6 &&
      lines.every((l) => l.width <= room + 1e-6));
  return { lines, fits };
}

function combLayout(req: LayoutRequest): FieldLayout {
  const { box, metrics: m, maxLen } = req;
  const p = req.paragraphs[0] ?? { text: "", clusters: [] };
  const cells = [...graphemes(p.text)].slice(0, maxLen);
  const advances = cells.map((g) => rangeWidth(p, g.start, g.end));
  const cellWidth = box.width / maxLen;
  const size =
    req.size > 0 ? req.size : singleAutoSize(box, m, Math.max(0, ...advances), cellWidth - 1);
  const n = cells.length;
  const shift = req.align === 1 ? Math.floor((maxLen - n) / 2) : req.align === 2 ? maxLen - n : 0;
  const baseline = centredBaseline(box, m, size);
  const lines = cells.map((g, i) => {
    const cell = shift + (req.rtl ? n - 1 - i : i);
    const width = advances[i]! * size;
    return {
      paragraph: 0,
      start: g.start,
      end: g.end,
      width,
      x: (cell + 0.5) * cellWidth - width / 2,
      baseline,
    };
  });
  return { size, lines, clip: clipOf(box) };
}

export function layoutField(req: LayoutRequest): FieldLayout {
  const { box, metrics: m } = req;
  if (req.mode === "comb" && req.maxLen > 0) return combLayout(req);
  if (req.mode === "multiline") {
    let size = req.size;
    let laid = multilineLayout(req, size > 0 ? size : MAX_AUTO_MULTILINE);
    if (size <= 0) {
      size = MAX_AUTO_MULTILINE;
      while (!laid.fits && size - AUTO_STEP >= MIN_AUTO_SIZE) {
        size -= AUTO_STEP;
        laid = multilineLayout(req, size);
      }
    }
    return { size, lines: laid.lines, clip: clipOf(box) };
  }
  const p = req.paragraphs[0] ?? { text: "", clusters: [] };
  const trimmed = p.text.replace(/\s+$/u, "");
  const em = rangeWidth(p, 0, trimmed.length);
  const size = req.size > 0 ? req.size : singleAutoSize(box, m, em);
  const width = em * size;
  return {
    size,
    lines: [
      {
        paragraph: 0,
        start: 0,
        end: trimmed.length,
        width,
        x: alignedX(box, req.align, width),
        baseline: centredBaseline(box, m, size),
      },
    ],
    clip: clipOf(box),
  };
}

/** Default size of a list box's rows when /DA asks for auto size. */
export const LIST_AUTO_SIZE = 12;

export interface ListRow {
  /** The option shown. */
  option: number;
  /** The row's band and its text's baseline. */
  y: number;
  height: number;
  baseline: number;
}

/** The rows a list box shows: options from `top` (/TI) down as far as the box
 * has room, each a band of one line's height. */
export function listRows(
  box: FieldBox,
  metrics: FaceMetrics,
  size: number,
  count: number,
  top: number,
): ListRow[] {
  const pitch = lineHeight(metrics, size);
  const rows: ListRow[] = [];
  let y = box.height - box.border - pitch;
  for (let option = Math.max(0, Math.min(top, count - 1)); option < count; option++) {
    if (y + pitch < box.border + 1e-6 || pitch <= 0) break;
    rows.push({ option, y, height: pitch, baseline: y - metrics.descent * size });
    y -= pitch;
  }
  return rows;
}
