// "Save As…": compose the items into a new copy of the document, ask where to
// put it, and write it through the host.
import { saveFileDialog, invokeHost } from "../bridge";
import { fileNameOf } from "../core/names";
import { proposedOutputPath } from "../core/outputPath";
import type { PageContext } from "../context";
import { errorText } from "../errors";
import type { OverlayItem, PageSlot } from "../state";
import { asAction } from "../view/busy";
import { drawItems } from "./compose";
import { hostFonts } from "./hostFonts";
import { startPreparingNotice } from "./notice";
import { makePictureFitter } from "./pictureFit";
import { SaveRefusal } from "./shapedText";
import { snapshotItems } from "./snapshot";

/** Runs one phase of a save and records how long it took as a performance
 * measure named "velloria-save:<phase>" (read by the save benchmark). */
async function timed<T>(phase: string, run: () => Promise<T>): Promise<T> {
  const start = performance.now();
  try {
    return await run();
  } finally {
    performance.measure(`velloria-save:${phase}`, { start, end: performance.now() });
  }
}

/** What a save draws: the items and the layers of the pages they are on. */
export interface SaveSource {
  readonly items: readonly OverlayItem[];
  readonly pageSlots: readonly PageSlot[];
  /** Called as the save starts; the function it gives is called once the file
   * is written (the document is no longer modified, as of that start). */
  beginSave?(): () => void;
}

/** Never rejects: every failure ends in an error notice. Each press runs its
 * own save from the document's original bytes. */
export const saveCompleted = asAction(
  async (ctx: PageContext, overlay: SaveSource): Promise<void> => {
    const { status } = ctx;
    const source = ctx.doc.bytes;
    if (!source) return;
    const notice = startPreparingNotice(status);
    try {
      // Taken before anything is awaited: later edits do not reach this save.
      const items = snapshotItems(overlay.items, overlay.pageSlots);
      const shownPages = overlay.pageSlots.length;
      const sourcePath = ctx.doc.sourcePath;
      const saved = overlay.beginSave?.();
      let bytes: Uint8Array;
      try {
        const doc = await timed("compose", () =>
          drawItems(source, items, shownPages, {
            fonts: hostFonts,
            fitPicture: makePictureFitter(),
          }),
        );
        bytes = await timed("serialise", () => doc.save());
      } finally {
        notice.settle();
      }
      const path = await saveFileDialog({
        defaultPath: proposedOutputPath(sourcePath),
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      });
      if (!path) {
        notice.hide();
        return;
      }
      const contents = await timed("bridge-prepare", async () => bytes);
      await timed("write", () => invokeHost("write_file", { path, contents }));
      saved?.();
      status.show(`Saved to ${fileNameOf(path)}`);
    } catch (failure) {
      notice.settle();
      console.error(failure);
      const reason = failure instanceof SaveRefusal ? failure.message : errorText(failure);
      status.show(`Could not save: ${reason}`, "error");
    }
  },
);
