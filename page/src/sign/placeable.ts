// A chosen signature as what the pages get: a drawing as its SVG (saved as
// vector strokes), a picture as its PNG, a typed name as text in its
// handwriting family. Marks likewise, as drawings.
import { drawingSvg, INKS, type DrawnSignature } from "../core/drawing";
import { markDrawing, markHeight, type Mark } from "./marks";
import type { SignatureContent } from "./model/kept";

/** A typed signature's font size, points: its line (1.25 em) is the 40 pt a
 * signature is placed at. */
export const TYPED_FONT_PT = 32;

export type SignatureShape =
  | { kind: "picture"; bytes: Uint8Array; isPng: boolean; aspect: number; height?: number }
  | { kind: "text"; text: string; family: string; color: string; fontPt: number };

function drawing(drawn: DrawnSignature, height?: number): SignatureShape {
  const shape = {
    kind: "picture" as const,
    bytes: drawingSvg(drawn),
    isPng: false,
    aspect: drawn.width / drawn.height,
  };
  return height === undefined ? shape : { ...shape, height };
}

export function signatureShape(content: SignatureContent): SignatureShape {
  switch (content.way) {
    case "draw":
      return drawing(content.drawn);
    case "picture": {
      const { png, width, height } = content.picture;
      return { kind: "picture", bytes: png, isPng: true, aspect: width / height };
    }
    case "type": {
      const { text, family, ink } = content.typed;
      return { kind: "text", text, family, color: INKS[ink], fontPt: TYPED_FONT_PT };
    }
  }
}

/** A mark sized for text of `fontPt` points. */
export function markShape(mark: Mark, fontPt: number): SignatureShape {
  return drawing(markDrawing(mark), markHeight(mark, fontPt));
}
