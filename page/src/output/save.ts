// "Save As…": compose the items into a new copy of the document, ask where to
// put it, and write it through the host.
import { saveFileDialog, invokeHost } from "../bridge";
import { fileNameOf } from "../core/names";
import { hostFonts } from "../hostFonts";
import { proposedOutputPath } from "../core/outputPath";
import type { PageContext } from "../context";
import { errorText } from "../errors";
import type { OverlayItem, PageSlot } from "../state";
import { asAction } from "../view/busy";
import { confirmSaveCopy } from "../view/dialogs";
import { mayBeProtected } from "../view/unlock";
import { SourceRefused, drawItems } from "./compose";
import { startPreparingNotice } from "./notice";
import { makePictureFitter } from "./pictureFit";
import { SaveRefusal } from "./shapedText";
import { snapshotItems } from "./snapshot";
import { timed } from "./timing";

/** What a save draws: the items and the layers of the pages they are on. */
export interface SaveSource {
  readonly items: readonly OverlayItem[];
  readonly pageSlots: readonly PageSlot[];
  /** Called as the save starts; the function it gives is called once the file
   * is written, while the same document is open (it is no longer modified, as
   * of that start). */
  beginSave?(): () => void;
}

export const SIGNED_QUESTION =
  "This PDF is digitally signed. The completed copy will not carry a valid signature.";
export const FORBIDDEN_QUESTION = "The author of this PDF does not permit changes to it.";

/** What the host's inspection says of a document (the part a save uses). */
interface Inspection {
  encrypted: boolean;
  signed: boolean;
  changesForbidden: boolean;
}

/** A failure whose notice is already worded for the user. */
class SaveRefused extends Error {
  override name = "SaveRefused";
}

/** The library's own words, short, for the end of a notice. */
function detail(library: string, failure: unknown): string {
  const text =
    failure instanceof Error
      ? failure.message
      : typeof failure === "object" && failure !== null && "message" in failure
        ? String((failure as { message: unknown }).message)
        : String(failure);
  const short = text.length > 160 ? `${text.slice(0, 159)}…` : text;
  return `(${library}: ${short})`;
}

const DAMAGED = "this PDF is damaged in a way Velloria cannot repair";

/** The host's view of the document, or null when it has none (a document the
 * host did not read, or one it cannot inspect: the save then goes on as
 * before and reports whatever fails). */
async function inspect(token: string | null, password: string): Promise<Inspection | null> {
  if (!token) return null;
  try {
    return (await invokeHost("pdf_inspect", { token, password })) as Inspection;
  } catch {
    return null;
  }
}

/** Never rejects: every failure ends in an error notice. Resolves true once
 * the file is written, false when nothing was (cancelled, refused or failed).
 * Each press runs its own save from the document's original bytes. A signed document, or one
 * whose author forbids changes, asks first; an encrypted or damaged one is
 * composed from the host's prepared copy, and an encrypted one is protected
 * again by the host as the original was. */
export const saveCompleted = asAction(
  async (ctx: PageContext, overlay: SaveSource): Promise<boolean> => {
    const { status } = ctx;
    // Taken before anything is awaited: later edits, and a document opened
    // meanwhile, do not reach this save.
    const doc = ctx.doc;
    const source = doc.bytes;
    if (!source) return false;
    const items = snapshotItems(overlay.items, overlay.pageSlots);
    const shownPages = overlay.pageSlots.length;
    const { sourcePath, token, password } = doc;
    const saved = overlay.beginSave?.();
    const info = await inspect(token, password);
    if (info?.signed && !(await confirmSaveCopy(SIGNED_QUESTION))) return false;
    if (info?.changesForbidden && !(await confirmSaveCopy(FORBIDDEN_QUESTION))) return false;
    const notice = startPreparingNotice(status);
    try {
      if (!info && mayBeProtected(source)) {
        throw new SaveRefused(
          "Velloria could not check how this PDF is protected, so it wrote no unprotected copy.",
        );
      }
      let bytes: Uint8Array;
      try {
        const doc = await timed("compose", () =>
          composeFrom(source, token, password, info, (bytes) =>
            drawItems(bytes, items, shownPages, {
              fonts: hostFonts,
              fitPicture: makePictureFitter(),
            }),
          ),
        );
        bytes = await timed("serialise", () => doc.save());
        if (token && info?.encrypted) bytes = await protect(token, password, bytes);
      } finally {
        notice.settle();
      }
      const path = await saveFileDialog({
        defaultPath: proposedOutputPath(sourcePath),
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      });
      if (!path) {
        notice.hide();
        return false;
      }
      const contents = await timed("bridge-prepare", async () => bytes);
      await timed("write", () => invokeHost("write_file", { path, contents }));
      if (ctx.doc === doc) saved?.();
      status.show(`Saved to ${fileNameOf(path)}`);
      return true;
    } catch (failure) {
      notice.settle();
      console.error(failure);
      const reason =
        failure instanceof SaveRefused || failure instanceof SaveRefusal
          ? failure.message
          : errorText(failure);
      status.show(`Could not save: ${reason}`, "error");
      return false;
    }
  },
);

/** Composes from the original bytes, or from the host's prepared copy when
 * the document is encrypted or pdf-lib refuses the original. */
async function composeFrom<T>(
  source: Uint8Array,
  token: string | null,
  password: string,
  info: Inspection | null,
  compose: (bytes: Uint8Array) => Promise<T>,
): Promise<T> {
  let refusal: unknown = null;
  if (!info?.encrypted) {
    try {
      return await compose(source);
    } catch (e) {
      if (!(e instanceof SourceRefused)) throw e;
      if (!token) throw new SaveRefused(`${DAMAGED} ${detail("pdf-lib", e.cause)}.`);
      refusal = e.cause;
    }
  }
  let prepared: Uint8Array;
  try {
    prepared = new Uint8Array(
      (await invokeHost("pdf_prepare", { token, password })) as ArrayBuffer,
    );
  } catch (e) {
    throw new SaveRefused(`${DAMAGED} ${detail(refusal ? "pdf-lib" : "qpdf", refusal ?? e)}.`);
  }
  try {
    return await compose(prepared);
  } catch (e) {
    if (!(e instanceof SourceRefused)) throw e;
    throw new SaveRefused(`${DAMAGED} ${detail("pdf-lib", e.cause)}.`);
  }
}

/** The completed copy, encrypted by the host as the original is. */
async function protect(token: string, password: string, copy: Uint8Array): Promise<Uint8Array> {
  try {
    return new Uint8Array(
      (await invokeHost("pdf_finish", { token, password }, { body: copy })) as ArrayBuffer,
    );
  } catch (e) {
    throw new SaveRefused(
      `the copy could not be protected as the original is ${detail("qpdf", e)}.`,
    );
  }
}
