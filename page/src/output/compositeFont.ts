// Writes a subset face as a composite font: Type0 with Identity-H over a
// CIDFontType2 (TrueType outlines, CIDToGIDMap Identity) or a CIDFontType0
// (CFF outlines in FontFile3), with its widths and a ToUnicode map. pdf-lib
// has no call for this, so the objects are built by hand.
import {
  PDFArray,
  PDFDict,
  PDFName,
  PDFNumber,
  PDFString,
  type PDFDocument,
  type PDFRef,
} from "pdf-lib";
import type { FaceSubset } from "../core/fontHost";
import { toUnicodeCMap } from "./model/glyphText";

export interface EmbeddedFont {
  ref: PDFRef;
  /** Original glyph id → the code that draws it. */
  codeOf: Map<number, number>;
  /** Code → advance as the W array gives it, 1/1000 em. */
  widthOf: Map<number, number>;
}

/** Streams up to this many bytes are written uncompressed. */
const SMALL_STREAM = 2048;

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** A PostScript name fit for a PDF name: printable, no delimiters. */
export function fontNamePart(postscriptName: string): string {
  const clean = postscriptName.replace(/[^\x21-\x7e]|[()<>[\]{}/%#]/g, "");
  return clean === "" ? "Font" : clean;
}

function round3(n: number): number {
  return Math.round(n * 1000) / 1000;
}

/** The W array: runs of consecutive codes, each as `first [w1 w2 …]`. */
export function cidWidths(widths: Iterable<readonly [number, number]>): (number | number[])[] {
  const sorted = [...widths].sort((a, b) => a[0] - b[0]);
  const out: (number | number[])[] = [];
  let run: number[] | null = null;
  let next = -1;
  for (const [code, width] of sorted) {
    if (run && code === next) run.push(width);
    else {
      run = [width];
      out.push(code, run);
    }
    next = code + 1;
  }
  return out;
}

/** Embeds the subset; `unicodes` maps original glyph ids to their text. */
export function embedSubsetFont(
  doc: PDFDocument,
  subset: FaceSubset,
  unicodes: ReadonlyMap<number, string>,
  tag: string,
): EmbeddedFont {
  const context = doc.context;
  const codeOf = new Map(subset.codes);
  const widthOf = new Map(subset.widths.map(([code, w]) => [code, round3(w)] as const));
  const name = `${tag}+${fontNamePart(subset.postscriptName)}`;
  const cff = subset.format === "cff";

  // The host sends the program compressed already: it is written as it is.
  const program = decodeBase64(subset.flateProgram);
  const fontFile = cff
    ? context.stream(program, { Filter: "FlateDecode", Subtype: "CIDFontType0C" })
    : context.stream(program, { Filter: "FlateDecode", Length1: subset.programLength });
  const descriptor = context.obj({
    Type: "FontDescriptor",
    FontName: PDFName.of(name),
    Flags: subset.flags,
    FontBBox: subset.bbox.map(round3),
    ItalicAngle: round3(subset.italicAngle),
    Ascent: round3(subset.ascent),
    Descent: round3(subset.descent),
    CapHeight: round3(subset.capHeight),
    // Not in the font; viewers only use it to guess a stand-in.
    StemV: 80,
    [cff ? "FontFile3" : "FontFile2"]: context.register(fontFile),
  });

  const toUnicodeEntries: [number, string][] = [];
  for (const [gid, text] of unicodes) {
    const code = codeOf.get(gid);
    if (code !== undefined) toUnicodeEntries.push([code, text]);
  }
  // A map of a few glyphs gains little from compression, and setting up the
  // compressor costs more than the bytes it saves.
  const cmap = toUnicodeCMap(toUnicodeEntries);
  const toUnicode = cmap.length > SMALL_STREAM ? context.flateStream(cmap) : context.stream(cmap);

  const systemInfo = context.obj({
    Registry: PDFString.of("Adobe"),
    Ordering: PDFString.of("Identity"),
    Supplement: 0,
  });
  const widths = PDFArray.withContext(context);
  for (const entry of cidWidths(widthOf)) {
    widths.push(
      typeof entry === "number"
        ? PDFNumber.of(entry)
        : context.obj(entry.map((w) => PDFNumber.of(w))),
    );
  }
  const cidFont: PDFDict = context.obj({
    Type: "Font",
    Subtype: cff ? "CIDFontType0" : "CIDFontType2",
    BaseFont: PDFName.of(name),
    CIDSystemInfo: systemInfo,
    FontDescriptor: context.register(descriptor),
    W: widths,
  });
  if (!cff) cidFont.set(PDFName.of("CIDToGIDMap"), PDFName.of("Identity"));
  const type0 = context.obj({
    Type: "Font",
    Subtype: "Type0",
    // A CFF-based CIDFont's composite font is named after the CIDFont and the CMap.
    BaseFont: PDFName.of(cff ? `${name}-Identity-H` : name),
    Encoding: "Identity-H",
    DescendantFonts: [context.register(cidFont)],
    ToUnicode: context.register(toUnicode),
  });
  return { ref: context.register(type0), codeOf, widthOf };
}
