// Where a widget shows on its page as the screen lays it out: its rectangle
// (PDF units, y up) mapped to page units of the shown page (the view box
// turned clockwise by the page's rotation, scaled by its user unit, origin at
// the top-left corner, y down), and the turn its own box takes there.
import type { Rect } from "./formField";

export type Quarter = 0 | 90 | 180 | 270;

/** What maps a page's PDF units to the page as shown. */
export interface ShownPage {
  /** [x0, y0, x1, y1], x0 < x1, y0 < y1: the crop box as the viewer shows it. */
  viewBox: readonly [number, number, number, number];
  rotation: Quarter;
  /** Points per PDF unit. */
  userUnit: number;
}

/** A widget's place on the shown page, page units. The element of its own
 * box (`width` × `height`, its /MK /R applied) sits centred on the middle of
 * the rectangle and is turned clockwise by `angle`. */
export interface WidgetPlacement {
  /** The rectangle as shown. */
  left: number;
  top: number;
  shownWidth: number;
  shownHeight: number;
  /** The widget's own box. */
  width: number;
  height: number;
  angle: Quarter;
}

/** A point of the page in PDF units, in page units of the page as shown. */
export function shownPoint(page: ShownPage, x: number, y: number): { left: number; top: number } {
  const [x0, y0, x1, y1] = page.viewBox;
  const u = page.userUnit;
  switch (page.rotation) {
    case 90:
      return { left: (y - y0) * u, top: (x - x0) * u };
    case 180:
      return { left: (x1 - x) * u, top: (y - y0) * u };
    case 270:
      return { left: (y1 - y) * u, top: (x1 - x) * u };
    default:
      return { left: (x - x0) * u, top: (y1 - y) * u };
  }
}

export function widgetPlacement(page: ShownPage, rect: Rect, turn: Quarter): WidgetPlacement {
  const a = shownPoint(page, rect[0], rect[1]);
  const b = shownPoint(page, rect[2], rect[3]);
  const left = Math.min(a.left, b.left);
  const top = Math.min(a.top, b.top);
  const shownWidth = Math.abs(a.left - b.left);
  const shownHeight = Math.abs(a.top - b.top);
  // The appearance turns counter-clockwise by /MK /R, the page clockwise by
  // its rotation: what is left is one clockwise turn of the widget's box.
  const angle = ((((page.rotation - turn) % 360) + 360) % 360) as Quarter;
  const rectW = (rect[2] - rect[0]) * page.userUnit;
  const rectH = (rect[3] - rect[1]) * page.userUnit;
  const sideways = turn === 90 || turn === 270;
  return {
    left,
    top,
    shownWidth,
    shownHeight,
    width: sideways ? rectH : rectW,
    height: sideways ? rectW : rectH,
    angle,
  };
}
