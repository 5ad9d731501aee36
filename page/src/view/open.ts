// The open action: the native open dialog, the file read whole through the
// host, then the document's pages in a fresh column.
import { invokeHost, openFileDialog } from "../bridge";
import type { PageContext } from "../context";
import { errorText } from "../errors";
import { fileNameOf } from "../core/names";
import { asAction } from "./busy";
import { warmUpPdfJs } from "./pdfjs";
import { OpeningAbandoned, markOpening, type DocumentView } from "./render";

export const LOADED_NOTICE = "PDF loaded — add text or images, then Save As.";

/** Opens a PDF the user picks. Never fails outward: every failure ends in an
 * error notice; a cancelled dialog changes nothing and shows nothing. Announces
 * "document-opened" once the document is shown. */
export const openDocument = asAction(
  async (ctx: PageContext, view: DocumentView): Promise<void> => {
    const { els, status } = ctx;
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
      const bytes = new Uint8Array(contents as ArrayBuffer);
      ctx.doc.bytes = bytes;
      ctx.doc.sourcePath = path;
      const pageCount = await view.render(bytes);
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
      status.show(LOADED_NOTICE);
      ctx.events.emit("document-opened", { path, pageCount });
    } catch (e) {
      if (e instanceof OpeningAbandoned) return; // a newer opening took over
      console.error(e);
      status.show(`Could not open PDF: ${errorText(e)}`, "error");
    }
  },
);
