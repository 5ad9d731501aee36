// Small encodings the font writer needs: which texts the standard Helvetica
// path can take, the hexadecimal forms of codes and texts, and subset tags.

/** The characters WinAnsiEncoding gives a code in 0x80–0x9F. */
const WIN_ANSI_HIGH = new Set([
  0x20ac, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152,
  0x017d, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a,
  0x0153, 0x017e, 0x0178,
]);

export function isWinAnsiCodePoint(cp: number): boolean {
  return (cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff) || WIN_ANSI_HIGH.has(cp);
}

/** Whether every character of the text, line breaks aside, has a code in
 * WinAnsiEncoding: such a text is written with the standard Helvetica font and
 * embeds nothing. */
export function isWinAnsiText(text: string): boolean {
  for (const ch of text) {
    if (ch === "\n") continue;
    if (!isWinAnsiCodePoint(ch.codePointAt(0)!)) return false;
  }
  return true;
}

/** A two-byte code as four upper-case hexadecimal digits. */
export function codeHex(code: number): string {
  return code.toString(16).toUpperCase().padStart(4, "0");
}

/** The text's UTF-16 code units, big-endian, as hexadecimal digits. */
export function utf16Hex(text: string): string {
  let hex = "";
  for (let i = 0; i < text.length; i++) hex += codeHex(text.charCodeAt(i));
  return hex;
}

/** "U+0141", "U+1F600": how a notice names a code point. */
export function codePointLabel(cp: number): string {
  return `U+${cp.toString(16).toUpperCase().padStart(4, "0")}`;
}

/** Six upper-case letters naming a subset: the same face and glyphs always
 * give the same tag (so saving twice gives the same file), different glyph
 * sets of a face almost always different tags. */
export function subsetTag(postscriptName: string, gids: Iterable<number>): string {
  const sorted = [...new Set(gids)].sort((a, b) => a - b);
  let h = 0x811c9dc5;
  const mix = (byte: number) => {
    h ^= byte & 0xff;
    h = Math.imul(h, 0x01000193);
  };
  for (let i = 0; i < postscriptName.length; i++) mix(postscriptName.charCodeAt(i));
  mix(0);
  for (const gid of sorted) {
    mix(gid >>> 8);
    mix(gid);
  }
  // Spread the last bytes' influence over all the letters.
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b);
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35);
  h ^= h >>> 16;
  let n = h >>> 0;
  let tag = "";
  for (let i = 0; i < 6; i++) {
    tag += String.fromCharCode(65 + (n % 26));
    n = Math.floor(n / 26);
  }
  return tag;
}
