// A text string as a field's value is written in the file: PDFDocEncoding when
// every character has a code there (every reader takes it), else UTF-16BE
// behind a byte order mark.

/** PDFDocEncoding's codes that differ from Latin-1. */
const PDF_DOC_HIGH: Record<number, number> = {
  0x18: 0x02d8,
  0x19: 0x02c7,
  0x1a: 0x02c6,
  0x1b: 0x02d9,
  0x1c: 0x02dd,
  0x1d: 0x02db,
  0x1e: 0x02da,
  0x1f: 0x02dc,
  0x80: 0x2022,
  0x81: 0x2020,
  0x82: 0x2021,
  0x83: 0x2026,
  0x84: 0x2014,
  0x85: 0x2013,
  0x86: 0x0192,
  0x87: 0x2044,
  0x88: 0x2039,
  0x89: 0x203a,
  0x8a: 0x2212,
  0x8b: 0x2030,
  0x8c: 0x201e,
  0x8d: 0x201c,
  0x8e: 0x201d,
  0x8f: 0x2018,
  0x90: 0x2019,
  0x91: 0x201a,
  0x92: 0x2122,
  0x93: 0xfb01,
  0x94: 0xfb02,
  0x95: 0x0141,
  0x96: 0x0152,
  0x97: 0x0160,
  0x98: 0x0178,
  0x99: 0x017d,
  0x9a: 0x0131,
  0x9b: 0x0142,
  0x9c: 0x0153,
  0x9d: 0x0161,
  0x9e: 0x017e,
  0xa0: 0x20ac,
};

const CODE_OF = new Map<number, number>();
for (let c = 0; c < 256; c++) {
  // 0x7f, 0x9f and 0xad have no character; the control codes below 0x18
  // other than tab and line breaks are left out too.
  if (c === 0x7f || c === 0x9f || c === 0xad) continue;
  if (c < 0x20 && c !== 0x09 && c !== 0x0a && c !== 0x0d && !(c in PDF_DOC_HIGH)) continue;
  CODE_OF.set(PDF_DOC_HIGH[c] ?? c, c);
}

/** The text's bytes in PDFDocEncoding, or null when a character has no code. */
export function pdfDocEncode(text: string): Uint8Array | null {
  const out: number[] = [];
  for (const ch of text) {
    const code = CODE_OF.get(ch.codePointAt(0)!);
    if (code === undefined) return null;
    out.push(code);
  }
  return new Uint8Array(out);
}

/** The bytes a text string holds in the file. */
export function pdfTextBytes(text: string): Uint8Array {
  const doc = pdfDocEncode(text);
  if (doc && !(doc[0] === 0xfe && doc[1] === 0xff)) return doc;
  const out = new Uint8Array(2 + text.length * 2);
  out[0] = 0xfe;
  out[1] = 0xff;
  for (let i = 0; i < text.length; i++) {
    out[2 + 2 * i] = text.charCodeAt(i) >> 8;
    out[3 + 2 * i] = text.charCodeAt(i) & 0xff;
  }
  return out;
}

/** A text string's bytes read back (either encoding). */
export function pdfTextDecode(bytes: Uint8Array): string {
  if (bytes[0] === 0xfe && bytes[1] === 0xff) {
    let s = "";
    for (let i = 2; i + 1 < bytes.length; i += 2)
      s += String.fromCharCode((bytes[i]! << 8) | bytes[i + 1]!);
    return s;
  }
  let s = "";
  for (const b of bytes) s += String.fromCodePoint(PDF_DOC_HIGH[b] ?? b);
  return s;
}

/** Line breaks as a multi-line field's value stores them (a carriage return,
 * as Acrobat writes), from any of \r\n, \r, \n. */
export function storedLineBreaks(text: string): string {
  return text.replace(/\r\n|\n/g, "\r");
}

/** The lines of a stored multi-line value. */
export function valueLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}
