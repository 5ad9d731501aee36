// The open action: the native open dialog, the file read whole through the
// host, then the document's pages in a fresh column.
import { invokeHost, openFileDialog } from "../bridge";
import { els } from "../dom";
import { editor } from "../state";
import { errorText } from "../errors";
import { fileNameOf } from "../core/names";
import { showStatus } from "./status";
import { asAction } from "./busy";
import { warmUpPdfJs } from "./pdfjs";
import { OpeningAbandoned, markOpening, renderDocument } from "./render";

export const LOADED_NOTICE = "PDF loaded — add text or images, then Save As.";

/** Opens a PDF the user picks. Never fails outward: every failure ends in an
 * error notice; a cancelled dialog changes nothing and shows nothing. */
export const openDocument = asAction(async (): Promise<void> => {
  try {
    warmUpPdfJs();
    const answer = await openFileDialog({
      multiple: false,
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
    if (typeof answer !== "string" || answer === "") return;
    const path = answer;
    const contents = await invokeHost("read_file", { path });
    markOpening("bytes");
    editor.documentBytes = new Uint8Array(contents as ArrayBuffer);
    editor.sourcePath = path;
    await renderDocument(editor.documentBytes);
    els.docName.textContent = fileNameOf(path);
    els.emptyState.style.display = "none";
    for (const control of [
      els.addTextBtn,
      els.addImageBtn,
      els.saveBtn,
      els.fontSize,
      els.textColor,
    ]) {
      control.disabled = false;
    }
    showStatus(LOADED_NOTICE);
  } catch (e) {
    if (e instanceof OpeningAbandoned) return; // a newer opening took over
    console.error(e);
    showStatus(`Could not open PDF: ${errorText(e)}`, "error");
  }
});
