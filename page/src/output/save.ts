// "Save As…": compose the items into a new copy of the document, ask where to
// put it, and write it through the host.
import { askQuestion, saveFileDialog, invokeHost, type Question } from "../bridge";
import { fileNameOf } from "../core/names";
import { proposedOutputPath } from "./model/outputPath";
import type { PageContext } from "../context";
import type { FontHost } from "../core/fontHost";
import type { FieldEntry } from "../core/formField";
import { errorText } from "../errors";
import type { DocumentState } from "../state";
import { confirmSaveCopy } from "../view/dialogs";
import type { PdfWorkers } from "../view/pdfjs";
import { mayBeProtected } from "../view/unlock";
import { SAVE_OPTIONS, SourceRefused, composeUpdate, drawItems, type FormChoice } from "./compose";
import { startPreparingNotice } from "./notice";
import { makePictureFitter } from "./pictureFit";
import { SaveRefusal } from "./shapedText";
import { snapshotItems, type ItemSnapshot } from "./model/snapshot";
import type { UpdateBase } from "./model/updateSection";
import { timed } from "./timing";

export const SIGNED_QUESTION =
  "This PDF is digitally signed. The completed copy will not carry a valid signature.";
export const SIGNED_KEPT_QUESTION =
  "This PDF is digitally signed. Its signature stays valid in the completed copy: your changes are added after the signed part.";
export const CERTIFIED_QUESTION =
  "This PDF is certified by its author, who does not permit these changes. The completed copy will not carry a valid certification.";
export const FORBIDDEN_QUESTION = "The author of this PDF does not permit changes to it.";

export const KEEP_FORM = "Keep the form fillable";
export const FLATTEN_FORM = "Flatten the form";

export const FORM_QUESTION: Question = {
  message: "This PDF has form fields.",
  detail:
    "Flattening draws the fields into the pages: the copy looks the same, and its fields can no longer be filled in or changed.",
  buttons: [KEEP_FORM, FLATTEN_FORM, "Cancel"],
  default: 0,
  cancel: 2,
};

/** The user cancelled the save at one of its questions: nothing to report. */
class SaveCancelled extends Error {
  override name = "SaveCancelled";
}

/** Asks what to do with the form the first time it is called, and gives the
 * same answer after (a save may compose twice, from the original and from
 * the host's repaired copy). */
function formQuestion(): () => Promise<FormChoice> {
  let answer: Promise<FormChoice> | null = null;
  return () =>
    (answer ??= askQuestion(FORM_QUESTION).then((chosen) => {
      if (chosen === 0) return "keep";
      if (chosen === 1) return "flatten";
      throw new SaveCancelled();
    }));
}

/** What the host's inspection says of a document (the part a save uses). */
interface Inspection {
  encrypted: boolean;
  /** qpdf found damage and worked around it. */
  repaired?: boolean;
  signed: boolean;
  changesForbidden: boolean;
  encryption?: { permissions?: { fillForms?: boolean } } | null;
  /** /DocMDP's level of a certified document (1 to 3); 0 or absent when not certified. */
  certification?: number;
  /** Present when the copy can be the original plus one update. */
  update?: UpdateBase | null;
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
  pdf: PdfWorkers,
  source: Uint8Array,
  password: string,
  info: Inspection,
): Promise<boolean> {
  if (info.encrypted) return false;
  // The viewer asked for this password: it decrypts what qpdf does not.
  if (password !== "") return true;
  // qpdf reads the trailer the viewer reads unless it had to rebuild the file.
  if (!info.repaired || !mayBeProtected(source)) return false;
  const task = pdf.load(source, password);
  try {
    const { info: meta } = await (await task.promise).getMetadata();
    return !!(meta as { EncryptFilterName?: unknown }).EncryptFilterName;
  } catch {
    return false; // the viewer opened it before; what it says now changes nothing
  } finally {
    pdf.release(task, false);
  }
}

/** What one press of "Save As…" saves, taken before anything is awaited:
 * later edits, and a document opened meanwhile, do not reach this save; each
 * press runs its own save from the document's original bytes. */
interface SaveJob {
  /** The document the save was started for. */
  doc: DocumentState;
  source: Uint8Array;
  items: ItemSnapshot[];
  /** The fields' new values. */
  fields: FieldEntry[];
  /** How many pages have a layer for items. */
  shownPages: number;
  sourcePath: string;
  token: string | null;
  password: string;
  /** Marks the saved state once the file is written. */
  saved: () => void;
  /** The form question, asked at most once however often the save composes. */
  formChoice: () => Promise<FormChoice>;
}

/** Never rejects: every failure ends in an error notice. Resolves true once
 * the file is written, false when nothing was (cancelled, refused or failed).
 * A signed document, or one whose author forbids changes, asks first; an
 * encrypted or damaged one is composed from the host's prepared copy, and an
 * encrypted one is protected again by the host as the original was. */
export function saveCompleted(ctx: PageContext): Promise<boolean> {
  return ctx.busy.run(() => saveSteps(ctx));
}

async function saveSteps(ctx: PageContext): Promise<boolean> {
  const job = takeJob(ctx);
  if (!job) return false;
  const info = await inspect(job.token, job.password);
  const base = updateBaseOf(job, info);
  if (!(await confirm(info, base !== null, job))) return false;
  job.formChoice = guardedFormChoice(job, info);
  const notice = startPreparingNotice(ctx.status);
  try {
    let copy: Completed;
    try {
      await refuseLostProtection(ctx.pdf, job, info);
      copy = await compose(job, info, ctx.fonts, base);
      if (copy.kind === "full")
        copy = { kind: "full", bytes: await protect(job, info, copy.bytes) };
    } finally {
      notice.settle();
    }
    const path = await choosePath(job);
    if (!path) {
      notice.hide();
      return false;
    }
    await write(ctx, job, info, path, copy);
    ctx.status.show(`Saved to ${fileNameOf(path)}`);
    return true;
  } catch (failure) {
    notice.settle();
    if (failure instanceof SaveCancelled) {
      notice.hide();
      return false;
    }
    report(ctx, failure);
    return false;
  }
}

/** The document and its items as they are now; null with no document open. */
function takeJob(ctx: PageContext): SaveJob | null {
  const doc = ctx.doc;
  const source = doc.bytes;
  if (!source) return null;
  const { sourcePath, token, password } = doc;
  return {
    doc,
    source,
    items: snapshotItems(ctx.items.read(), (key) => ctx.items.pictures.bytes(key)),
    fields: ctx.form.readValues(),
    shownPages: ctx.items.pageCount,
    sourcePath,
    token,
    password,
    saved: ctx.items.beginSave(),
    formChoice: formQuestion(),
  };
}

/** The base of an update to the original, when the copy can be one: the host
 * read the document cleanly and it is not encrypted (an encrypted document's
 * copy is still rewritten whole and protected again). */
function updateBaseOf(job: SaveJob, info: Inspection | null): UpdateBase | null {
  if (!job.token || !info?.update || info.encrypted || info.repaired) return null;
  return info.update;
}

/** The question before saving a signed document: whether its signature
 * survives the copy. An update keeps an approval signature; a certification
 * permits no change to page content at any level (and form filling only from
 * level 2), which is all the items are. */
export function signedQuestion(
  info: Pick<Inspection, "certification">,
  asUpdate: boolean,
  changesPages: boolean,
): string {
  if (!asUpdate) return SIGNED_QUESTION;
  const level = info.certification ?? 0;
  if (level > 0 && (changesPages || level === 1)) return CERTIFIED_QUESTION;
  return SIGNED_KEPT_QUESTION;
}

/** Asks before making a copy that may not keep what the original has (a valid
 * signature) or that its author does not permit; true to go on. */
async function confirm(info: Inspection | null, asUpdate: boolean, job: SaveJob): Promise<boolean> {
  if (
    info?.signed &&
    !(await confirmSaveCopy(signedQuestion(info, asUpdate, job.items.length > 0)))
  ) {
    return false;
  }
  if (info?.changesForbidden && !fillingPermitted(info, job)) {
    if (!(await confirmSaveCopy(FORBIDDEN_QUESTION))) return false;
  }
  return true;
}

/** Filling the form's fields, and nothing else, is what an author who
 * forbids changes but permits filling still allows. */
function fillingPermitted(info: Inspection, job: SaveJob): boolean {
  return (
    info.encryption?.permissions?.fillForms === true &&
    job.items.length === 0 &&
    job.fields.length > 0
  );
}

/** Refuses, before composing, a copy that would lose the original's
 * protection: one of a document the host could not check, or whose protection
 * the host's reading has lost. */
async function refuseLostProtection(
  pdf: PdfWorkers,
  job: SaveJob,
  info: Inspection | null,
): Promise<void> {
  if (!info && mayBeProtected(job.source)) {
    throw new SaveRefused(
      "Velloria could not check how this PDF is protected, so it wrote no unprotected copy.",
    );
  }
  if (info && (await protectionUnreadable(pdf, job.source, job.password, info))) {
    throw new SaveRefused(UNREADABLE_PROTECTION);
  }
}

/** The form question for this save. Flattening draws onto the pages: where
 * filling alone was let through without the author's permission for changes,
 * choosing it asks about that then. */
function guardedFormChoice(job: SaveJob, info: Inspection | null): () => Promise<FormChoice> {
  const asked = job.formChoice;
  if (!info?.changesForbidden || !fillingPermitted(info, job)) return asked;
  let flattenAllowed: Promise<boolean> | null = null;
  return async () => {
    const chosen = await asked();
    if (chosen !== "flatten") return chosen;
    if (!(await (flattenAllowed ??= confirmSaveCopy(FORBIDDEN_QUESTION))))
      throw new SaveCancelled();
    return chosen;
  };
}

/** A completed copy: whole, or the section the host appends to the original. */
type Completed = { kind: "full"; bytes: Uint8Array } | { kind: "update"; section: Uint8Array };

/** The items drawn onto a copy of the document: as an update to the original
 * when `base` is given and pdf-lib reads the original, else serialised whole
 * (asking first, for a signed document, now that its signature will break). */
async function compose(
  job: SaveJob,
  info: Inspection | null,
  fonts: FontHost,
  base: UpdateBase | null,
): Promise<Completed> {
  const formChoice = job.formChoice;
  if (base) {
    try {
      const section = await timed("compose", () =>
        composeUpdate(job.source, job.items, job.shownPages, base, {
          fonts,
          fitPicture: makePictureFitter(),
          fields: job.fields,
          formChoice,
        }),
      );
      return { kind: "update", section };
    } catch (e) {
      if (worded(e)) throw e;
      console.error(e);
      if (info?.signed && !(await confirmSaveCopy(SIGNED_QUESTION))) throw new SaveCancelled();
    }
  }
  return { kind: "full", bytes: await composeWhole(job, info, fonts, formChoice) };
}

/** The items drawn onto a copy of the document, serialised whole. */
function composeWhole(
  job: SaveJob,
  info: Inspection | null,
  fonts: FontHost,
  formChoice: () => Promise<FormChoice>,
): Promise<Uint8Array> {
  return composeFrom(job.source, job.token, job.password, info, async (bytes) => {
    const doc = await timed("compose", () =>
      drawItems(bytes, job.items, job.shownPages, {
        fonts,
        fitPicture: makePictureFitter(),
        fields: job.fields,
        formChoice,
      }),
    );
    return timed("serialise", () => doc.save(SAVE_OPTIONS));
  });
}

/** Where the user wants the copy; null when the dialog was cancelled. */
function choosePath(job: SaveJob): Promise<string | null> {
  return saveFileDialog({
    defaultPath: proposedOutputPath(job.sourcePath),
    filters: [{ name: "PDF", extensions: ["pdf"] }],
  });
}

/** The host's refusal of an update whose result did not read back cleanly. */
const UPDATE_UNSOUND = "the completed copy did not read back as a sound PDF";

/** Writes the copy through the host and marks the document saved, unless
 * another document has been opened meanwhile. An update the host finds
 * unsound is written whole instead. */
async function write(
  ctx: PageContext,
  job: SaveJob,
  info: Inspection | null,
  path: string,
  copy: Completed,
): Promise<void> {
  let bytes: Uint8Array | null = copy.kind === "full" ? copy.bytes : null;
  if (copy.kind === "update") {
    try {
      await timed("write", () =>
        invokeHost("write_update", { token: job.token, path }, { body: copy.section }),
      );
    } catch (e) {
      if (!errorText(e).includes(UPDATE_UNSOUND)) throw e;
      console.error(e);
      if (info?.signed && !(await confirmSaveCopy(SIGNED_QUESTION))) throw new SaveCancelled();
      bytes = await protect(job, info, await composeWhole(job, info, ctx.fonts, job.formChoice));
    }
  }
  if (bytes) await timed("write", () => invokeHost("write_file", { path, contents: bytes }));
  if (ctx.doc === job.doc) job.saved();
}

/** The error notice for a save that failed, in the refusal's own words when
 * it has them. */
function report(ctx: PageContext, failure: unknown): void {
  console.error(failure);
  const reason =
    failure instanceof SaveRefused || failure instanceof SaveRefusal
      ? failure.message
      : errorText(failure);
  ctx.status.show(`Could not save: ${reason}`, "error");
}

/** What pdf-lib threw, inside the refusal that says it could not read the source. */
function causeOf(failure: unknown): unknown {
  return failure instanceof SourceRefused ? failure.cause : failure;
}

/** A failure the user must read as it is: another copy of the document would
 * not change it (a character no font draws, a colour emoji), or the user's
 * own "Cancel". */
function worded(failure: unknown): boolean {
  return (
    failure instanceof SaveRefusal ||
    failure instanceof SaveRefused ||
    failure instanceof SaveCancelled
  );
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

/** The completed copy, encrypted by the host as the original is; an
 * unencrypted original's copy as it is. */
async function protect(
  job: SaveJob,
  info: Inspection | null,
  copy: Uint8Array,
): Promise<Uint8Array> {
  const { token, password } = job;
  if (!token || !info?.encrypted) return copy;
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
