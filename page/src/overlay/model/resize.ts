// The arithmetic of the two drag gestures. Positions and sizes are CSS px in the
// page's layer; deltas are pointer movements in client px (the same scale).

/** The smallest width the resize handle leaves a picture. */
export const MIN_IMAGE_WIDTH = 24;

export interface Point {
  left: number;
  top: number;
}

/** Where a moved item's top-left corner goes: no threshold, snapping or clamping. */
export function movedPosition(start: Point, dx: number, dy: number): Point {
  return { left: start.left + dx, top: start.top + dy };
}

/** The size after dragging the resize handle `dx` px to the right (negative: left).
 * Vertical motion does not count; the height follows the aspect ratio. */
export function resizedSize(
  startWidth: number,
  dx: number,
  aspect: number,
): { width: number; height: number } {
  const width = Math.max(MIN_IMAGE_WIDTH, startWidth + dx);
  return { width, height: width / aspect };
}
