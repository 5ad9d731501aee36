// The keys that move and resize the selected item, and their arithmetic.
// Positions and sizes are in one unit, the caller's (page units on the page).
import type { Box, PageSize, Point } from "../../core/itemRecord";
import { MIN_IMAGE_WIDTH } from "./resize";

/** One press's distance, CSS px on screen (finer on the page the more it is
 * zoomed in); with Shift, ten times as far. */
export const KEY_STEP = 1;
export const KEY_STEP_LARGE = 10;

export interface KeyPress {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export type ItemKeyCommand =
  | { kind: "move"; dx: number; dy: number }
  /** Ctrl+Left/Right change the width, Ctrl+Up/Down the height; the other side follows. */
  | { kind: "resize"; axis: "width" | "height"; delta: number };

const DIRECTIONS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/** What a key press asks of the selected item, if anything. */
export function itemKeyCommand(press: KeyPress): ItemKeyCommand | null {
  const direction = DIRECTIONS[press.key];
  if (!direction || press.altKey || press.metaKey) return null;
  const step = press.shiftKey ? KEY_STEP_LARGE : KEY_STEP;
  const [x, y] = direction;
  if (!press.ctrlKey) return { kind: "move", dx: x * step, dy: y * step };
  // Right and Down grow the picture, Left and Up shrink it.
  return x !== 0
    ? { kind: "resize", axis: "width", delta: x * step }
    : { kind: "resize", axis: "height", delta: y * step };
}

/** Where one key press takes an item of `size` at `at` on a page of `layer`:
 * it moves freely inside the page, and never further past an edge than it
 * already was (a drag may have left it partly beyond one). */
export function nudgedPoint(
  at: Point,
  size: PageSize,
  layer: PageSize,
  dx: number,
  dy: number,
): Point {
  const along = (start: number, delta: number, extent: number, room: number) => {
    const lowest = Math.min(start, 0);
    const highest = Math.max(start, room - extent);
    return Math.min(highest, Math.max(lowest, start + delta));
  };
  return {
    left: along(at.left, dx, size.width, layer.width),
    top: along(at.top, dy, size.height, layer.height),
  };
}

/** A picture's box after one Ctrl+arrow press: the named side changes by
 * `delta`, the other follows the picture's proportions (`aspect` = width /
 * height), the top-left corner stays, and the width never falls below
 * `minWidth` (the smallest a drag of the handle leaves). */
export function keyResizedBox(
  box: Box,
  aspect: number,
  axis: "width" | "height",
  delta: number,
  minWidth = MIN_IMAGE_WIDTH,
): Box {
  const asked = axis === "width" ? box.width + delta : (box.height + delta) * aspect;
  const width = Math.max(minWidth, asked);
  return { left: box.left, top: box.top, width, height: width / aspect };
}
