// What the page asks the host about fonts, and the shapes of its answers.
// Glyph positions are in the face's design units; subset metrics in 1/1000 em.

/** The family every text item asks for first; what it lacks falls back. Its
 * face draws WinAnsi text on screen through the style sheet (the web view
 * asks fontconfig too) and in the file as the standard Helvetica. */
export const TEXT_FAMILY = "Helvetica";

export interface FaceInfo {
  /** Opaque, stable for the program's run. */
  id: string;
  family: string;
  style: string;
  postscriptName: string;
  format: "truetype" | "cff";
  unitsPerEm: number;
  /** The face draws colour glyphs and has no outlines for them. */
  color: boolean;
  /** Vertical metrics in design units (descent negative), when the host gives
   * them; form fields place their lines by them. */
  ascent?: number;
  descent?: number;
  lineGap?: number;
}

export interface FaceList {
  /** Best match for the family first, then fallbacks for what it lacks. */
  faces: FaceInfo[];
  /** Code points no installed face covers. */
  missing: number[];
}

export interface ShapedGlyph {
  gid: number;
  /** UTF-16 offset into the shaped line of the first character of its cluster. */
  cluster: number;
  ax: number;
  ay: number;
  dx: number;
  dy: number;
}

export interface ShapedRun {
  face: string;
  rtl: boolean;
  /** UTF-16 offsets into the line, logical order. */
  start: number;
  end: number;
  /** Visual order, left to right. */
  glyphs: ShapedGlyph[];
}

export interface ShapedLine {
  direction: "ltr" | "rtl";
  /** Visual order, left to right. */
  runs: ShapedRun[];
  missing: number[];
}

export interface FaceSubset {
  format: "truetype" | "cff";
  /** Base64 of the font program (a glyf sfnt, or a bare CFF table),
   * compressed as a FlateDecode stream holds it (zlib). */
  flateProgram: string;
  /** The program's length before compression, bytes. */
  programLength: number;
  cidKeyed: boolean;
  /** For each requested gid, the two-byte code that draws it. */
  codes: [number, number][];
  /** Advance per code, 1/1000 em. */
  widths: [number, number][];
  postscriptName: string;
  unitsPerEm: number;
  ascent: number;
  descent: number;
  capHeight: number;
  bbox: [number, number, number, number];
  italicAngle: number;
  flags: number;
}

/** The host's font commands, as the writer needs them. */
export interface FontHost {
  faces(request: { family: string; text: string }): Promise<FaceList>;
  shape(request: {
    text: string;
    faces: string[];
    direction: "ltr" | "rtl" | "auto";
  }): Promise<ShapedLine>;
  subset(request: { face: string; glyphs: number[] }): Promise<FaceSubset>;
}
