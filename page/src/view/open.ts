// The open action: the native open dialog (or a file handed over by the host),
// the file read whole through the host, then the document's pages in a fresh
// column.
import { invokeHost, onHostEvent, openFileDialog } from "../bridge";
import type { PageContext } from "../context";
import { errorText } from "../errors";
import { fileNameOf } from "../core/names";
import type { Arrivals } from "./arrivals";
import { askPassword } from "./dialogs";
import { OpeningAbandoned, markOpening, type DocumentView } from "./render";
import { findPassword } from "./unlock";
import { offerEditAgain, type Reopen } from "./editAgain";

/** The length of the token `open_document` puts before the file's bytes. */
const TOKEN_LENGTH = 32;

/** Reads the file through the host, which keeps the bytes under a token for
 * its repair and protection steps. */
export async function readDocument(path: string): Promise<{ token: string; bytes: Uint8Array }> {
  return documentOf((await invokeHost("open_document", { path })) as ArrayBuffer);
}

/** The token and bytes of the host's answer to a document it read for the page. */
export function documentOf(answer: ArrayBuffer): { token: string; bytes: Uint8Array } {
  const all = new Uint8Array(answer);
  const token = new TextDecoder().decode(all.subarray(0, TOKEN_LENGTH));
  return { token, bytes: all.subarray(TOKEN_LENGTH) };
}

export function closeDocument(token: string | null): void {
  if (token) void invokeHost("close_document", { token }).catch(() => {});
}

export const LOADED_NOTICE = "PDF loaded — add text or images, then Save As.";

/** The notice for files that came along with the opened one and were left. */
export function othersNotOpenedNotice(opened: string, others: readonly string[]): string {
  const rest =
    others.length === 1 ? `“${fileNameOf(others[0]!)}” was` : `${others.length} other files were`;
  return `Opened “${fileNameOf(opened)}” only: Velloria shows one document at a time, so ${rest} not opened.`;
}

/** Reads the file at `path` (unless `read` holds it already) and shows it in
 * place of any open document. The open document goes only once the new one
 * has loaded and its first page is drawn: until then, and whenever the new
 * one fails, everything of it stays as it was. Every failure ends in an error
 * notice. Returns whether the document is shown. */
export async function openPath(
  ctx: PageContext,
  view: DocumentView,
  path: string,
  read?: { token: string | null; bytes: Uint8Array },
): Promise<boolean> {
  const { els, status } = ctx;
  // The host's hold on the new file, until the new document is the one shown.
  let pendingToken: string | null = read?.token ?? null;
  try {
    ctx.pdf.warmUp();
    const { token, bytes } = read ?? (await readDocument(path));
    pendingToken = token;
    markOpening("bytes");
    const password = await findPassword(ctx.pdf, bytes, (retry) =>
      askPassword(fileNameOf(path), retry),
    );
    if (password === null) return false; // cancelled: the document on screen stays
    const pageCount = await view.render(bytes, password, () => {
      closeDocument(ctx.doc.token);
      pendingToken = null;
      ctx.doc = { bytes, sourcePath: path, token, password };
      els.docName.textContent = fileNameOf(path);
      els.emptyState.style.display = "none";
      for (const control of [
        els.addTextBtn,
        els.addImageBtn,
        els.signBtn,
        els.dateBtn,
        els.tickBtn,
        els.crossBtn,
        els.dotBtn,
        els.dateFormat,
        els.saveBtn,
        els.fontSize,
        els.textColor,
      ]) {
        control.disabled = false;
      }
    });
    status.show(LOADED_NOTICE);
    ctx.events.emit("document-opened", { path, pageCount });
    return true;
  } catch (e) {
    if (e instanceof OpeningAbandoned) return false; // a newer opening took over
    console.error(e);
    status.show(`Could not open PDF: ${errorText(e)}`, "error");
    return false;
  } finally {
    closeDocument(pendingToken);
  }
}

/** Shows, in place of the document at `path`, the revision of it the host
 * holds under the token given. */
function reopenIn(ctx: PageContext, view: DocumentView, path: string): Reopen {
  return (read) => openPath(ctx, view, path, read);
}

/** Opens a PDF the user picks, once any unsaved changes are saved or given up.
 * Never fails outward: every failure ends in an error notice; a cancelled
 * question or dialog changes nothing and shows nothing. Announces
 * "document-opened" once the document is shown. */
export function openDocument(ctx: PageContext, view: DocumentView): Promise<void> {
  return ctx.busy.run(async () => {
    if (!(await ctx.mayDropWork("opening"))) return;
    let answer: string | string[] | null;
    try {
      ctx.pdf.warmUp();
      answer = await openFileDialog({
        multiple: false,
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      });
    } catch (e) {
      console.error(e);
      ctx.status.show(`Could not open PDF: ${errorText(e)}`, "error");
      return;
    }
    if (typeof answer !== "string" || answer === "") return;
    if (await openPath(ctx, view, answer)) await offerEditAgain(ctx, reopenIn(ctx, view, answer));
  });
}

/** A file handed over from outside the page: the command line, another start
 * of the program, a drop. */
export interface HandOver {
  path: string;
  others: string[];
}

function asHandOver(detail: unknown): HandOver | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { path, others } = detail as { path?: unknown; others?: unknown };
  if (typeof path !== "string" || path === "") return null;
  const rest = Array.isArray(others)
    ? others.filter((o): o is string => typeof o === "string")
    : [];
  return { path, others: rest };
}

/** Opens a handed-over file as if picked in the open dialog; when more files
 * came with it, a notice then says they were not opened. */
export function openHandedOver(
  ctx: PageContext,
  view: DocumentView,
  handOver: HandOver,
): Promise<void> {
  return ctx.busy.run(async () => {
    if (!(await ctx.mayDropWork("opening"))) return;
    const opened = await openPath(ctx, view, handOver.path);
    if (opened && handOver.others.length > 0) {
      ctx.status.show(othersNotOpenedNotice(handOver.path, handOver.others));
    }
    if (opened) await offerEditAgain(ctx, reopenIn(ctx, view, handOver.path));
  });
}

/** Opens each file the host hands over (a start with a file, a second start,
 * a dropped PDF): the one waiting at start (asked for once the page is ready,
 * so none is missed while it loads), then each later one as it comes, each
 * once the page is idle (no dialog or question open, nothing being opened or
 * saved). */
export function acceptHandOvers(ctx: PageContext, view: DocumentView, arrivals: Arrivals): void {
  const arrived = (detail: unknown) => {
    const handOver = asHandOver(detail);
    if (handOver) arrivals.document(() => openHandedOver(ctx, view, handOver));
  };
  onHostEvent("file-handed-over", arrived);
  void invokeHost("take_hand_over").then(arrived, (e: unknown) =>
    console.error("no hand-over from the host:", e),
  );
}
