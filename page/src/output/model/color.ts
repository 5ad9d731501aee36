/** An RGB colour with components from 0 to 1, as the document writer takes it. */
export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** Reads "#rrggbb": the text after its first "#" is read as a hexadecimal number
 * up to the first character that is not a hexadecimal digit; no leading digit
 * gives black. */
export function parseHexColor(text: string): Rgb {
  const digits = /^[0-9a-f]*/i.exec(text.replace("#", ""))?.[0] ?? "";
  // parseInt would read every digit; the colour only ever uses the last 24 bits.
  const v = digits === "" ? 0 : parseInt(digits.slice(-8), 16);
  return {
    r: ((v >>> 16) & 255) / 255,
    g: ((v >>> 8) & 255) / 255,
    b: (v & 255) / 255,
  };
}
