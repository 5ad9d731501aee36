// The notices the program shows, word for word, as the tests expect them. They
// are written out here rather than imported from the page so that a changed
// text fails a test instead of passing along with it.

/** An opening that ended with every page laid out and the first one drawn. */
export const LOADED = "PDF loaded — add text or images, then Save As.";

/** A picked file that is no picture the program can place. */
export const notAPicture = (name: string) =>
  `“${name}” is not a picture Velloria can place (PNG, JPEG, GIF, WebP, BMP).`;

/** An animated GIF placed at its first frame. */
export const firstFrameOnly = (name: string) => `Only the first frame of “${name}” is kept.`;

/** Shown while a slow save composes its document. */
export const PREPARING = "Preparing…";

/** The openings that fail, by their reason as pdf.js words it. */
export const OPEN_FAILED = {
  invalid: "Could not open PDF: InvalidPDFException: Invalid PDF structure.",
  empty:
    "Could not open PDF: InvalidPDFException: The PDF file is empty, i.e. its size is zero bytes.",
  badXref5R: "Could not open PDF: UnknownErrorException: Bad (uncompressed) XRef entry: 5R",
} as const;

/** A save that no library here could compose, with the library's words last. */
export const cannotRepair = (library: string, detail: string) =>
  `Could not save: this PDF is damaged in a way Velloria cannot repair (${library}: ${detail}).`;

/** The password prompt's answer to a wrong password. */
export const WRONG_PASSWORD = "Incorrect password, try again.";

/** The questions a save asks before it composes. */
export const SIGNED_QUESTION =
  "This PDF is digitally signed. The completed copy will not carry a valid signature.";
export const FORBIDDEN_QUESTION = "The author of this PDF does not permit changes to it.";
export const SIGNED_KEPT_QUESTION =
  "This PDF is digitally signed. Its signature stays valid in the completed copy: your changes are added after the signed part.";
export const CERTIFIED_QUESTION =
  "This PDF is certified by its author, who does not permit these changes. The completed copy will not carry a valid certification.";

/** A save that wrote the file named `name`. */
export const savedTo = (name: string) => `Saved to ${name}`;

/** An opening that failed for `reason`. */
export const couldNotOpen = (reason: string) => `Could not open PDF: ${reason}`;

/** A save of a protected document whose protection the host could not read. */
export const PROTECTION_UNKNOWN =
  "Could not save: Velloria could not check how this PDF is protected, so it wrote no unprotected copy.";

/** The work of a page that died, put back after it restarted. */
export const CRASH_RESTORED = "Restored your unsaved changes after a problem.";

/** The start-up question for the work a killed program left. */
export const restoreQuestionText = (name: string, time: string) =>
  `Restore unsaved changes to “${name}” from ${time}?`;

/** Work offered back whose document is no longer the file it was done on. */
export const sourceChanged = (name: string) =>
  `Your unsaved changes to “${name}” were not put back: the document has changed since they were made. They are kept.`;

/** A recovery file the page could not read, moved aside. */
export const setAsideStart = "The recovery file is damaged:";

export const EDIT_AGAIN_QUESTION = "This copy was completed with Velloria. Edit its items again?";
export const editingAgain = (name: string) =>
  `Editing the items of “${name}” again — Save As makes a fresh copy.`;
export const RECORD_MISMATCH =
  "This copy was completed with Velloria, but the document inside it has changed since, so it is shown as it is and its items cannot be edited again.";
