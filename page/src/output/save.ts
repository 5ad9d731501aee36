// "Save As…": compose the items into a new copy of the document, ask where to
// put it, and write it through the host.
import { saveFileDialog, invokeHost } from "../bridge";
import { fileNameOf } from "../core/names";
import { hostFonts } from "../hostFonts";
import { proposedOutputPath } from "./model/outputPath";
import type { PageContext } from "../context";
import { errorText } from "../errors";
import { asAction } from "../view/busy";
import { confirmSaveCopy } from "../view/dialogs";
import { loadDocument, releaseDocument } from "../view/pdfjs";
import { mayBeProtected } from "../view/unlock";
import { SourceRefused, drawItems } from "./compose";
import { startPreparingNotice } from "./notice";
import { makePictureFitter } from "./pictureFit";
import { SaveRefusal } from "./shapedText";
import { snapshotItems } from "./model/snapshot";
import { timed } from "./timing";

export const SIGNED_QUESTION =
  "This PDF is digitally signed. The completed copy will not carry a valid signature.";
export const FORBIDDEN_QUESTION = "The author of this PDF does not permit changes to it.";

/** What the host's inspection says of a document (the part a save uses). */
interface Inspection {
  encrypted: boolean;
  /** qpdf found damage and worked around it. */
  repaired?: boolean;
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

export const UNREADABLE_PROTECTION =
  "this PDF's protection is damaged, so Velloria cannot make a copy whose pages can be read. Nothing was written.";

/** True when the viewer decrypted the document but the host's qpdf finds no
 * protection on it (a damaged file whose repair loses its /Encrypt): every
 * copy made from qpdf's reading, or from pdf-lib's, would keep the encrypted
 * page contents with nothing left to decrypt them. qpdf reads those contents
 * as garbage in the original as much as in the copy, so comparing the pages'
 * contents could not tell; pdf.js can, by whether it found the encryption. */
async function protectionUnreadable(
  source: Uint8Array,
  password: string,
  info: Inspection,
): Promise<boolean> {
  if (info.encrypted) return false;
  // The viewer asked for this password: it decrypts what qpdf does not.
  if (password !== "") return true;
  // qpdf reads the trailer the viewer reads unless it had to rebuild the file.
  if (!info.repaired || !mayBeProtected(source)) return false;
  const task = loadDocument(source, password);
  try {
    const { info: meta } = await (await task.promise).getMetadata();
    return !!(meta as { EncryptFilterName?: unknown }).EncryptFilterName;
  } catch {
    return false; // the viewer opened it before; what it says now changes nothing
  } finally {
    releaseDocument(task, false);
  }
}

/** Never rejects: every failure ends in an error notice. Resolves true once
 * the file is written, false when nothing was (cancelled, refused or failed).
 * Each press runs its own save from the document's original bytes. A signed document, or one
 * whose author forbids changes, asks first; an encrypted or damaged one is
 * composed from the host's prepared copy, and an encrypted one is protected
 * again by the host as the original was. */
export const saveCompleted = asAction(async (ctx: PageContext): Promise<boolean> => {
  const { status } = ctx;
  // Taken before anything is awaited: later edits, and a document opened
  // meanwhile, do not reach this save.
  const doc = ctx.doc;
  const source = doc.bytes;
  if (!source) return false;
  const items = snapshotItems(ctx.items.read(), (key) => ctx.items.pictures.bytes(key));
  const shownPages = ctx.items.pageCount;
  const { sourcePath, token, password } = doc;
  const saved = ctx.items.beginSave();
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
    if (info && (await protectionUnreadable(source, password, info))) {
      throw new SaveRefused(UNREADABLE_PROTECTION);
    }
    let bytes: Uint8Array;
    try {
      bytes = await composeFrom(source, token, password, info, async (bytes) => {
        const doc = await timed("compose", () =>
          drawItems(bytes, items, shownPages, {
            fonts: hostFonts,
            fitPicture: makePictureFitter(),
          }),
        );
        return timed("serialise", () => doc.save());
      });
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
    await timed("write", () => invokeHost("write_file", { path, contents: bytes }));
    if (ctx.doc === doc) saved();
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
});

/** What pdf-lib threw, inside the refusal that says it could not read the source. */
function causeOf(failure: unknown): unknown {
  return failure instanceof SourceRefused ? failure.cause : failure;
}

/** A failure the user must read as it is: another copy of the document would
 * not change it (a character no font draws, a colour emoji). */
function worded(failure: unknown): boolean {
  return failure instanceof SaveRefusal || failure instanceof SaveRefused;
}

/** Composes from the original bytes, or from the host's prepared copy when the
 * document is encrypted; and once more from the prepared copy when anything
 * else fails on the original: pdf-lib loads many damaged files that it then
 * trips over while drawing or writing (a page's /Parent or /Resources of the
 * wrong kind), and qpdf's rebuilt copy of them composes. */
async function composeFrom(
  source: Uint8Array,
  token: string | null,
  password: string,
  info: Inspection | null,
  compose: (bytes: Uint8Array) => Promise<Uint8Array>,
): Promise<Uint8Array> {
  let first: unknown = null;
  if (!info?.encrypted) {
    try {
      return await compose(source);
    } catch (e) {
      if (worded(e)) throw e;
      if (!token) throw new SaveRefused(`${DAMAGED} ${detail("pdf-lib", causeOf(e))}.`);
      first = causeOf(e);
    }
  }
  let prepared: Uint8Array;
  try {
    prepared = new Uint8Array(
      (await invokeHost("pdf_prepare", { token, password })) as ArrayBuffer,
    );
  } catch (e) {
    throw new SaveRefused(`${DAMAGED} ${detail(first ? "pdf-lib" : "qpdf", first ?? e)}.`);
  }
  try {
    return await compose(prepared);
  } catch (e) {
    if (worded(e)) throw e;
    throw new SaveRefused(`${DAMAGED} ${detail("pdf-lib", causeOf(e))}.`);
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
