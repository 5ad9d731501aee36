// How the pages are zoomed, as the view keeps it and announces it.

/** Fit width (the default: every page as wide as the window allows, at most
 * 1000 px), fit page (every page whole in the window), or a percentage (100 %:
 * actual size). All but the percentage follow the window's size. */
export type ZoomMode =
  { kind: "fit-width" } | { kind: "fit-page" } | { kind: "percent"; percent: number };

export const FIT_WIDTH: ZoomMode = { kind: "fit-width" };
