// Turns a shaped line into TJ operands: glyph codes with the adjustments that
// put every glyph where the shaper placed it, whatever the widths the font
// dictionary gives (a mark the shaper gives no advance still has a width in
// the font), and the text rise for glyphs placed above or below the baseline.
import { codeHex } from "../../core/fontEncoding";

export interface LineGlyph {
  /** Which font draws it (any key: segments break where it changes). */
  font: number;
  /** Which run it belongs to (segments break there too, for /ActualText). */
  run: number;
  code: number;
  /** The advance the font dictionary gives the code, 1/1000 em. */
  width: number;
  unitsPerEm: number;
  /** The shaper's advance and offset, in design units. */
  ax: number;
  ay: number;
  dx: number;
  dy: number;
}

export interface TextSegment {
  font: number;
  run: number;
  /** Text rise as a fraction of the font size. */
  rise: number;
  /** The TJ array, e.g. "[<00030004> -12.5 <0005>]". */
  operand: string;
}

/** A number as written in a content stream: at most three decimals. */
export function pdfNumber(n: number): string {
  const rounded = Math.round(n * 1000) / 1000;
  return Object.is(rounded, -0) ? "0" : String(rounded);
}

function round3(n: number): number {
  return Math.round(n * 1000) / 1000;
}

/** The line's glyphs, left to right, as TJ segments. Positions are kept in
 * 1/1000 em (the TJ unit) so faces with different units per em mix freely;
 * the adjustments are rounded as written and the rounding carried, so errors
 * do not add up along a line. */
export function lineSegments(glyphs: readonly LineGlyph[]): TextSegment[] {
  const segments: TextSegment[] = [];
  let parts: string[] = [];
  let hex = "";
  let pen = 0;
  let penY = 0;
  let current = 0;
  let seg: TextSegment | null = null;
  const close = () => {
    if (!seg) return;
    if (hex) parts.push(`<${hex}>`);
    seg.operand = `[${parts.join(" ")}]`;
    segments.push(seg);
    parts = [];
    hex = "";
  };
  for (const g of glyphs) {
    const k = 1000 / g.unitsPerEm;
    const target = pen + g.dx * k;
    const rise = Math.round((penY + g.dy * k) * 100) / 100_000;
    if (!seg || seg.font !== g.font || seg.run !== g.run || seg.rise !== rise) {
      close();
      seg = { font: g.font, run: g.run, rise, operand: "" };
    }
    const adjust = round3(current - target);
    if (adjust !== 0) {
      if (hex) parts.push(`<${hex}>`);
      hex = "";
      parts.push(pdfNumber(adjust));
      current -= adjust;
    }
    hex += codeHex(g.code);
    current += g.width;
    pen += g.ax * k;
    penY += g.ay * k;
  }
  close();
  return segments;
}
