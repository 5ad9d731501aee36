// "Save As…": compose the items into a new copy of the document, ask where to
// put it, and write it through the host.
import { saveFileDialog, invokeHost } from "../bridge";
import { fileNameOf } from "../core/names";
import { proposedOutputPath } from "../core/outputPath";
import { errorText } from "../errors";
import { editor } from "../state";
import { showStatus } from "../view/status";
import { drawItems } from "./compose";
import { hostFonts } from "./hostFonts";
import { startPreparingNotice } from "./notice";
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

/** Never rejects: every failure ends in an error notice. Each press runs its
 * own save from the document's original bytes. */
export async function saveCompleted(): Promise<void> {
  const source = editor.documentBytes;
  if (!source) return;
  const notice = startPreparingNotice();
  try {
    // Taken before anything is awaited: later edits do not reach this save.
    const items = snapshotItems();
    const shownPages = editor.pageSlots.length;
    const sourcePath = editor.sourcePath;
    let bytes: Uint8Array;
    try {
      const doc = await timed("compose", () => drawItems(source, items, shownPages, hostFonts));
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
    const contents = await timed("bridge-prepare", async () => Array.from(bytes));
    await timed("write", () => invokeHost("write_file", { path, contents }));
    showStatus(`Saved to ${fileNameOf(path)}`);
  } catch (failure) {
    notice.settle();
    console.error(failure);
    const reason = failure instanceof SaveRefusal ? failure.message : errorText(failure);
    showStatus(`Could not save: ${reason}`, "error");
  }
}
