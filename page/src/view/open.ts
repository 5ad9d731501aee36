// The open action: the native open dialog, the file read whole through the
// host, then the document's pages in a fresh column.
import { invokeHost, openFileDialog } from "../bridge";
import type { PageContext } from "../context";
import { errorText } from "../errors";
import { fileNameOf } from "../core/names";
import { asAction } from "./busy";
import { warmUpPdfJs } from "./pdfjs";
import { askPassword } from "./dialogs";
import { OpeningAbandoned, markOpening, type DocumentView } from "./render";
import { findPassword } from "./unlock";

/** The length of the token `open_document` puts before the file's bytes. */
const TOKEN_LENGTH = 32;

/** Reads the file through the host, which keeps the bytes under a token for
 * its repair and protection steps. */
async function readDocument(path: string): Promise<{ token: string; bytes: Uint8Array }> {
  const answer = new Uint8Array((await invokeHost("open_document", { path })) as ArrayBuffer);
  const token = new TextDecoder().decode(answer.subarray(0, TOKEN_LENGTH));
  return { token, bytes: answer.subarray(TOKEN_LENGTH) };
}

function closeDocument(token: string | null): void {
  if (token) void invokeHost("close_document", { token }).catch(() => {});
}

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
      const { token, bytes } = await readDocument(path);
      markOpening("bytes");
      const password = await findPassword(bytes, (retry) => askPassword(fileNameOf(path), retry));
      if (password === null) {
        // Cancelled: the document on screen stays, and so does its token.
        closeDocument(token);
        return;
      }
      closeDocument(ctx.doc.token);
      ctx.doc.bytes = bytes;
      ctx.doc.sourcePath = path;
      ctx.doc.token = token;
      ctx.doc.password = password;
      const pageCount = await view.render(bytes, password);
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
