// What the host says at start about journals, checked, and the words the page
// uses when it offers or puts back unsaved work.
import { fileNameOf } from "../../core/names";

/** A journal as the host keeps it: the document it belongs to (as opened) and
 * the page's body (plain or sealed JSON). */
export interface StoredJournal {
  /** The number the host offered it under, which names it in later calls. */
  offer: number;
  /** The document's path, as the host read it when the work was done. */
  source: string;
  size: number;
  sha256: string;
  /** When it was last written, ms since 1970. */
  writtenAt: number;
  body: string;
}

export interface RecoveryStart {
  /** How often the page died since it last settled: 0 at a normal start. */
  crashes: number;
  /** The journal the page that died was writing. */
  current: StoredJournal | null;
  /** Journals of programs that are no longer running, newest first. */
  left: StoredJournal[];
  /** Journal files the host could not read and renamed. */
  setAside: { file: string; reason: string }[];
  /** Where journals are kept. */
  folder: string;
}

function isStored(v: unknown): v is StoredJournal {
  if (typeof v !== "object" || v === null) return false;
  const j = v as Record<string, unknown>;
  return (
    Number.isSafeInteger(j.offer) &&
    typeof j.source === "string" &&
    j.source !== "" &&
    typeof j.size === "number" &&
    typeof j.sha256 === "string" &&
    typeof j.writtenAt === "number" &&
    typeof j.body === "string"
  );
}

/** The host's answer to journal_start, or null when it is not one. */
export function readRecoveryStart(v: unknown): RecoveryStart | null {
  if (typeof v !== "object" || v === null) return null;
  const a = v as Record<string, unknown>;
  if (typeof a.crashes !== "number" || !Array.isArray(a.left)) return null;
  const setAside = Array.isArray(a.setAside)
    ? a.setAside.filter(
        (f): f is { file: string; reason: string } =>
          typeof f === "object" &&
          f !== null &&
          typeof (f as { file?: unknown }).file === "string" &&
          typeof (f as { reason?: unknown }).reason === "string",
      )
    : [];
  return {
    crashes: a.crashes,
    current: isStored(a.current) ? a.current : null,
    left: a.left.filter(isStored),
    setAside,
    folder: typeof a.folder === "string" ? a.folder : "",
  };
}

function twoDigits(n: number): string {
  return String(n).padStart(2, "0");
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "14:32" for today (local time), "15 Dec 14:32" for another day of this
 * year, "15 Dec 2025 14:32" before that. */
export function whenWritten(writtenAt: number, now: Date): string {
  const t = new Date(writtenAt);
  const time = `${twoDigits(t.getHours())}:${twoDigits(t.getMinutes())}`;
  const sameDay =
    t.getFullYear() === now.getFullYear() &&
    t.getMonth() === now.getMonth() &&
    t.getDate() === now.getDate();
  if (sameDay) return time;
  const day = `${t.getDate()} ${MONTHS[t.getMonth()]}`;
  return t.getFullYear() === now.getFullYear()
    ? `${day} ${time}`
    : `${day} ${t.getFullYear()} ${time}`;
}

export const RESTORE_BUTTONS = ["Restore", "Discard", "Keep for Later"] as const;
export const RESTORE = 0;
export const DISCARD = 1;
export const KEEP = 2;

/** The question at start for work a program left when it was killed. */
export function restoreQuestion(journal: StoredJournal, now: Date) {
  return {
    message: `Restore unsaved changes to “${fileNameOf(journal.source)}” from ${whenWritten(journal.writtenAt, now)}?`,
    detail:
      `Velloria ended before these changes to ${journal.source} were saved. ` +
      "“Keep for Later” asks again at the next start; “Discard” deletes them.",
    buttons: [...RESTORE_BUTTONS],
    default: RESTORE,
    cancel: KEEP,
  };
}

export const CRASH_RESTORED_NOTICE = "Restored your unsaved changes after a problem.";

export function restoredNotice(path: string, writtenAt: number, now: Date): string {
  return `Restored your unsaved changes to “${fileNameOf(path)}” from ${whenWritten(writtenAt, now)}.`;
}

export const TRY_AGAIN_BUTTONS = ["Try Again", "Not Now"] as const;

/** The question when the page died again while putting the work back. */
export function tryAgainQuestion(path: string) {
  return {
    message: `Velloria stopped again while reopening “${fileNameOf(path)}”.`,
    detail:
      "Your unsaved changes to it are kept. Try once more to put them back? " +
      "“Not Now” keeps them and asks at the next start.",
    buttons: [...TRY_AGAIN_BUTTONS],
    default: 0,
    cancel: 1,
  };
}

export function sourceMissingNotice(path: string, reason: string): string {
  return `Your unsaved changes to “${fileNameOf(path)}” were not put back: the document could not be opened (${reason}). They are kept.`;
}

export function sourceChangedNotice(path: string): string {
  return `Your unsaved changes to “${fileNameOf(path)}” were not put back: the document has changed since they were made. They are kept.`;
}

export function notRestoredNotice(path: string): string {
  return `Your unsaved changes to “${fileNameOf(path)}” were not put back. They are kept for the next start.`;
}

export function setAsideNotice(reason: string, file: string, folder: string): string {
  const where = folder ? ` in ${folder}` : "";
  return `${reason} It was set aside as “${file}”${where}.`;
}

export function partlyRestoredNotice(path: string, lost: number): string {
  const what = lost === 1 ? "1 item" : `${lost} items`;
  return `Restored your unsaved changes to “${fileNameOf(path)}”, except ${what} whose picture could not be read back.`;
}
