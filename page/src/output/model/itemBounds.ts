// The part of its page an item covers once saved, in the page's default user
// space: what decides which form fields lie under it.
import { lineHeightFactor, placeItem, imageMatrix, type Box, type PageView } from "./pageMapping";
import { transformBox } from "./appearanceMapping";
import type { ItemSnapshot } from "./snapshot";

/** An average advance of a character, as a multiple of the font size: only for
 * a text whose shown box was not recorded. */
const AVERAGE_ADVANCE = 0.6;

/** The text's box on its page, page units: the one it showed, or one
 * estimated from its lines and font size. */
function textExtent(item: Extract<ItemSnapshot, { type: "text" }>): {
  width: number;
  height: number;
} {
  if (item.width && item.height && item.width > 0 && item.height > 0) {
    return { width: item.width, height: item.height };
  }
  const lines = item.text.split("\n");
  const longest = Math.max(...lines.map((l) => [...l].length));
  return {
    width: longest * item.fontPt * AVERAGE_ADVANCE,
    height: lines.length * item.fontPt * lineHeightFactor,
  };
}

/** The item's box in the page's default user space, corners in order. */
export function itemUserBox(view: PageView, item: ItemSnapshot): Box {
  const size = item.type === "image" ? item : textExtent(item);
  const placed = placeItem(view, {
    kind: "image",
    left: item.left,
    top: item.top,
    width: size.width,
    height: size.height,
  });
  if (placed.kind !== "image") throw new Error("An item's box was placed as a text.");
  return transformBox(imageMatrix(placed), [0, 0, 1, 1]);
}
