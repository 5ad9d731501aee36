// Putting unsaved work back: after the page itself died (the host restarted
// it), or at the start after the program was killed. The host offers each
// journal under a number; the document is read for the page (journal_restore)
// only once the work is to go back, and only when it is the very file the
// work was done on; the items then go back where they were, each an undoable
// step.
import { askQuestion, invokeHost } from "../bridge";
import type { PageContext } from "../context";
import { utf8Decode } from "../core/encoding";
import {
  journalBelongsTo,
  parseJournal,
  recordFromJournal,
  type SourceIdentity,
} from "./model/journal";
import { isSealed, unseal, type JournalKey } from "./model/journalCrypto";
import {
  CRASH_RESTORED_NOTICE,
  DISCARD,
  RESTORE,
  notRestoredNotice,
  partlyRestoredNotice,
  readRecoveryStart,
  restoreQuestion,
  restoredNotice,
  setAsideNotice,
  sourceChangedNotice,
  sourceMissingNotice,
  tryAgainQuestion,
  type StoredJournal,
} from "./model/recoveryText";
import { errorText } from "../errors";
import { documentOf, openPath } from "../view/open";
import type { DocumentView } from "../view/render";
import type { JournalWriter } from "./journalWriter";

export interface RecoveryParts {
  ctx: PageContext;
  view: DocumentView;
  writer: JournalWriter;
}

/** "partial": restored, but some items (their pictures lost) could not be. */
type Outcome = "restored" | "partial" | "kept" | "set-aside";

async function setAside(ctx: PageContext, stored: StoredJournal, reason: string): Promise<void> {
  try {
    const answer = (await invokeHost("journal_set_aside", { offer: stored.offer })) as {
      file?: unknown;
    };
    const file = typeof answer?.file === "string" ? answer.file : "";
    ctx.status.show(setAsideNotice(reason, file, ""), "error");
  } catch (e) {
    ctx.status.show(`${reason} (${errorText(e)})`, "error");
  }
}

function keep(stored: StoredJournal): void {
  void invokeHost("journal_release", { offer: stored.offer }).catch(() => {});
}

/** Opens the journal's document and puts its items back. Every way it can
 * fail ends in a notice, and only a damaged journal is moved (never deleted). */
async function restore(parts: RecoveryParts, stored: StoredJournal): Promise<Outcome> {
  const { ctx, view, writer } = parts;
  const path = stored.source;
  // The file as it is now, before anything is shown: the host reads it only
  // while it is the document the work was done on, so work never goes onto
  // another.
  let answer: unknown;
  try {
    answer = await invokeHost("journal_restore", { offer: stored.offer });
  } catch (e) {
    ctx.status.show(sourceMissingNotice(path, errorText(e)), "error");
    keep(stored);
    return "kept";
  }
  if (!(answer instanceof ArrayBuffer)) {
    ctx.status.show(sourceChangedNotice(path), "error");
    keep(stored);
    return "kept";
  }
  const read = documentOf(answer);
  const source: SourceIdentity = { path, size: stored.size, sha256: stored.sha256 };
  // The very bytes just checked are the ones shown.
  const shown = await openPath(ctx, view, path, read);
  if (!shown || ctx.doc.sourcePath !== path || ctx.doc.bytes !== read.bytes) {
    ctx.status.show(notRestoredNotice(path), "error");
    keep(stored);
    return "kept";
  }

  let text: string | null;
  let key: JournalKey | null = null;
  if (isSealed(stored.body)) {
    const opened = await unseal(stored.body, ctx.doc.password);
    if (!opened.ok) {
      if (opened.reason === "damaged") {
        await setAside(ctx, stored, opened.message);
        return "set-aside";
      }
      ctx.status.show(notRestoredNotice(path), "error");
      keep(stored);
      return "kept";
    }
    key = opened.key;
    text = utf8Decode(opened.plain);
  } else {
    text = stored.body;
  }
  const parsed = parseJournal(text ?? "");
  if (!parsed.ok) {
    await setAside(ctx, stored, parsed.reason);
    return "set-aside";
  }
  const journal = parsed.journal;
  const belongs = journalBelongsTo(journal, source);
  if (!belongs.ok) {
    ctx.status.show(belongs.reason, "error");
    keep(stored);
    return "kept";
  }

  const { items } = ctx;
  const pictures = items.pictures;
  let missing = 0;
  for (const pictureKey of journal.pictures) {
    try {
      const raw = new Uint8Array(
        (await invokeHost("journal_picture_read", {
          offer: stored.offer,
          key: pictureKey,
        })) as ArrayBuffer,
      );
      let bytes: Uint8Array | null = raw;
      if (key) {
        const opened = await unseal(utf8Decode(raw) ?? "", key);
        bytes = opened.ok ? opened.plain : null;
      }
      if (!bytes || (await pictures.add(bytes)) !== pictureKey) missing++;
    } catch {
      missing++;
    }
  }
  writer.adopt(source, key, journal.pictures);
  const records = journal.items.flatMap((item) => {
    const size = items.pageSize(item.pageIndex);
    if (!size) return [];
    return [recordFromJournal(item, items.takeItemId(), size)];
  });
  const placed = items.putBack(records);
  ctx.putBackFields(
    journal.fields.map((f) => ({
      name: f.name,
      value: f.value,
      ...(f.widget ? { widget: { name: f.name, ...f.widget } } : {}),
    })),
  );
  if (placed < journal.items.length || missing > 0) {
    const lost = journal.items.length - placed;
    ctx.status.show(partlyRestoredNotice(path, lost), "error");
    return "partial";
  }
  return "restored";
}

/** Asks the host what there is to put back and does it, the page busy
 * meanwhile. Runs once, at start. */
export function startRecovery(parts: RecoveryParts): Promise<void> {
  return parts.ctx.busy.run(() => recover(parts));
}

async function recover(parts: RecoveryParts): Promise<void> {
  const { ctx } = parts;
  let start;
  try {
    start = readRecoveryStart(await invokeHost("journal_start"));
  } catch (e) {
    console.error("no recovery information from the host:", e);
    return;
  }
  if (!start) return;
  for (const file of start.setAside)
    ctx.status.show(setAsideNotice(file.reason, file.file, start.folder), "error");

  if (start.crashes > 0) {
    const current = start.current;
    if (current) {
      // Dying again while reopening must not become a loop: after the first
      // try, the user decides, from an empty editor.
      const again = start.crashes > 1 ? await askQuestion(tryAgainQuestion(current.source)) : 0;
      if (again === 0) {
        if ((await restore(parts, current)) === "restored") ctx.status.show(CRASH_RESTORED_NOTICE);
      } else {
        keep(current);
      }
    }
    await invokeHost("journal_settled").catch(() => {});
  }

  // Work of a program that was killed, newest first; one document at a time,
  // the rest are offered at the next start.
  const [newest, ...rest] = start.left;
  for (const other of rest) keep(other);
  if (!newest) return;
  const answer = await askQuestion(restoreQuestion(newest, new Date()));
  if (answer === RESTORE) {
    if ((await restore(parts, newest)) === "restored")
      ctx.status.show(restoredNotice(newest.source, newest.writtenAt, new Date()));
  } else if (answer === DISCARD) {
    await invokeHost("journal_remove", { offer: newest.offer }).catch((e: unknown) =>
      ctx.status.show(`The unsaved changes could not be discarded: ${errorText(e)}`, "error"),
    );
  } else {
    keep(newest);
  }
}
