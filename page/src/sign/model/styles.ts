// Which handwriting styles may draw a typed name: only a style whose own font
// has every character of it. A style that borrowed a letter from another
// font would put a plain letter in the middle of a handwritten name.
import type { FaceList } from "../../core/fontHost";

export interface HandStyle {
  /** The font family, as fontconfig and the style sheet name it. */
  family: string;
  /** What the user sees it called. */
  label: string;
}

/** The handwriting styles, most widely covering first. */
export const HAND_STYLES: readonly HandStyle[] = [
  { family: "Z003", label: "Chancery" },
  { family: "Kaushan Script", label: "Brush" },
  { family: "Dancing Script", label: "Lively" },
];

/** The face shown when no style covers the name. */
export const PLAIN_FAMILY = "Helvetica";

/** Whether the host's answer for `family` draws all of the text in that
 * family's own face: one face, of that family, nothing missing. */
export function styleCovers(family: string, answer: FaceList): boolean {
  if (answer.missing.length > 0 || answer.faces.length === 0) return false;
  const wanted = family.toLowerCase();
  return answer.faces.every((face) => face.family.toLowerCase() === wanted);
}

export type StyleChoice =
  { kind: "styles"; styles: HandStyle[] } | { kind: "plain"; message: string };

/** The styles to offer for `name`, given the host's answer for each style
 * (undefined: it could not be asked). With none, the plain face, said plainly. */
export function chooseStyles(
  name: string,
  answers: ReadonlyMap<string, FaceList | undefined>,
): StyleChoice {
  const styles = HAND_STYLES.filter((style) => {
    const answer = answers.get(style.family);
    return answer !== undefined && styleCovers(style.family, answer);
  });
  if (styles.length > 0 || name.trim() === "") return { kind: "styles", styles };
  return {
    kind: "plain",
    message: `No handwriting style has every letter of “${name.trim()}”, so it is shown in the plain face.`,
  };
}
