// Font sizes as the size control shows them: points of the page, whatever the zoom.

/** The font size a new text item gets when the size control holds no usable number. */
export const DEFAULT_FONT_SIZE = 12;

/** The size the control's value names, or null when it is empty, not a number,
 * or not positive. */
export function usableFontSize(value: string): number | null {
  if (value.trim() === "") return null;
  const size = Number(value);
  return Number.isFinite(size) && size > 0 ? size : null;
}

/** Rounds to the nearest whole number, halves up (12.5 → 13, -2.5 → -2). */
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

/** The whole number the size control shows for a text's font size (12.5 →
 * 13), or null when it is no number. */
export function controlValueForFontSize(size: number): number | null {
  return Number.isFinite(size) ? roundHalfUp(size) : null;
}
