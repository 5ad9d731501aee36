// Facts about the fonts installed here, asked of fontconfig the way a user
// would check them, so tests never assume what a machine has.
import { execFileSync } from "node:child_process";

/** Characters rarely drawn by any font (Egyptian hieroglyphs, Linear A,
 * musical symbols, a private-use point), in the order they are tried. */
const RARE = [0x13000, 0x10600, 0x1d11e, 0x1d400, 0x16a40, 0xf8ff, 0x10fffd];

/** Whether some installed face draws `cp` (`fc-list ':charset=…'` lists one). */
export function installedFaceCovers(cp: number): boolean {
  const out = execFileSync("fc-list", [`:charset=${cp.toString(16)}`, "file"], {
    encoding: "utf8",
  });
  return out.trim() !== "";
}

/** A character no installed font covers, with the notice a save gives for it;
 * null when every candidate is covered here. */
export function uncoveredCharacter(): { char: string; notice: string } | null {
  const cp = RARE.find((c) => !installedFaceCovers(c));
  if (cp === undefined) return null;
  const char = String.fromCodePoint(cp);
  const hex = cp.toString(16).toUpperCase().padStart(4, "0");
  return {
    char,
    notice: `Could not save: no installed font can draw “${char}” (U+${hex}). Install a font that covers it.`,
  };
}
