// The arithmetic of the two drag gestures, in whatever unit the caller gives
// positions, sizes and pointer movements (all the same one).

/** The smallest width the resize handle leaves a picture, CSS px on screen. */
export const MIN_IMAGE_WIDTH = 24;

export interface Point {
  left: number;
  top: number;
}

/** Where a moved item's top-left corner goes: no threshold, snapping or clamping. */
export function movedPosition(start: Point, dx: number, dy: number): Point {
  return { left: start.left + dx, top: start.top + dy };
}

/** The size after dragging the resize handle `dx` to the right (negative: left),
 * never narrower than `minWidth`. Vertical motion does not count; the height
 * follows the aspect ratio. */
export function resizedSize(
  startWidth: number,
  dx: number,
  aspect: number,
  minWidth = MIN_IMAGE_WIDTH,
): { width: number; height: number } {
  const width = Math.max(minWidth, startWidth + dx);
  return { width, height: width / aspect };
}
