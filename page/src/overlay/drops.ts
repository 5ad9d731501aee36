// Pictures dropped onto the window. The host has already looked at the files
// and found PNG or JPEG pictures; the page decides where they go: dropped onto
// a page, each is placed there as "Insert image here…" would place it (its
// top-left corner at the drop point); dropped beside the pages, nothing happens.
import { invokeHost, onHostEvent } from "../bridge";
import { fileNameOf } from "../core/names";
import { errorText } from "../errors";
import type { DocumentState, PlacementPoint } from "../state";
import type { Arrivals } from "../view/arrivals";
import { placePicture } from "./items";
import { pageScaleOf } from "../pageScale";
import type { Overlay } from "./overlay";

/** Several pictures dropped at once step down and right by this much (CSS px
 * as shown), so none hides another. */
const CASCADE_STEP = 24;

interface PictureDrop {
  paths: string[];
  x: number;
  y: number;
}

function asPictureDrop(detail: unknown): PictureDrop | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { paths, x, y } = detail as { paths?: unknown; x?: unknown; y?: unknown };
  if (!Array.isArray(paths) || typeof x !== "number" || typeof y !== "number") return null;
  const files = paths.filter((p): p is string => typeof p === "string" && p !== "");
  return files.length > 0 && Number.isFinite(x) && Number.isFinite(y)
    ? { paths: files, x, y }
    : null;
}

/** The page under the window point (x, y) and the point on it (page units),
 * or null when the point is beside the pages or outside the scrolled view of them. */
export function pagePointAt(overlay: Overlay, x: number, y: number): PlacementPoint | null {
  const inside = (r: DOMRect) => x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  if (!inside(overlay.ctx.els.viewport.getBoundingClientRect())) return null;
  for (const [pageIndex, slot] of overlay.pageSlots.entries()) {
    if (!slot) continue;
    const rect = slot.layer.getBoundingClientRect();
    if (!inside(rect)) continue;
    const scale = pageScaleOf(slot.layer);
    return { pageIndex, left: (x - rect.left) / scale, top: (y - rect.top) / scale };
  }
  return null;
}

/** Reads each dropped picture through the host and places it at `at` on
 * `doc`, the document it was dropped onto; none once another one is open. */
function placeDroppedPictures(
  overlay: Overlay,
  doc: DocumentState,
  paths: string[],
  at: PlacementPoint,
): Promise<void> {
  return overlay.ctx.busy.run(async () => {
    for (const [i, path] of paths.entries()) {
      if (overlay.ctx.doc !== doc) return;
      const name = fileNameOf(path);
      let bytes: Uint8Array;
      try {
        bytes = new Uint8Array((await invokeHost("read_file", { path })) as ArrayBuffer);
      } catch (e) {
        if (overlay.ctx.doc !== doc) return;
        overlay.ctx.status.show(`Could not add “${name}”: ${errorText(e)}`, "error");
        continue;
      }
      const layer = overlay.pageSlots[at.pageIndex]?.layer;
      const step = (i * CASCADE_STEP) / (layer ? pageScaleOf(layer) : 1);
      await placePicture(
        overlay,
        bytes,
        name,
        { pageIndex: at.pageIndex, left: at.left + step, top: at.top + step },
        doc,
      );
    }
  });
}

/** Places the pictures the host hands over as dropped ("picture-dropped"). The
 * point is taken at once (what the user dropped onto is what was shown then);
 * the placing waits, like a hand-over, until the page is idle. */
export function acceptPictureDrops(overlay: Overlay, arrivals: Arrivals): void {
  onHostEvent("picture-dropped", (detail) => {
    const drop = asPictureDrop(detail);
    if (!drop) return;
    const at = pagePointAt(overlay, drop.x, drop.y);
    if (!at) return;
    const doc = overlay.ctx.doc;
    arrivals.change(() => placeDroppedPictures(overlay, doc, drop.paths, at));
  });
}
