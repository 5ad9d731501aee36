// Unsaved work is never dropped without a word: before the window closes or
// another document replaces this one, a document with unsaved changes asks
// whether to save them, go on without them, or stay.
import { askQuestion, invokeHost, onHostEvent, type Question } from "../bridge";
import type { PageContext } from "../context";
import { fileNameOf } from "../core/names";
import { errorText } from "../errors";
import type { DropPurpose } from "../events";
import { asAction } from "./busy";

export const SAVE_AS_BUTTON = "Save As…";
export const CANCEL_BUTTON = "Cancel";

/** The native question for the document named `name`. */
export function unsavedQuestion(name: string, purpose: DropPurpose): Question {
  const closing = purpose === "closing";
  return {
    message: `Save changes to “${name}” before ${closing ? "closing" : "opening another document"}?`,
    detail: "If you don’t save, your changes will be lost.",
    buttons: [
      SAVE_AS_BUTTON,
      closing ? "Close Without Saving" : "Open Without Saving",
      CANCEL_BUTTON,
    ],
    default: 0,
    cancel: 2,
  };
}

// One question at a time: a close asked for while an opening's question is
// still open waits for it, and then sees what it left.
let queue: Promise<unknown> = Promise.resolve();
let waiting = 0;

/** Whether a question about unsaved work is open or waiting to be asked. */
export function questionPending(): boolean {
  return waiting > 0;
}

/** How long letting go of a document waits for its listeners' clean-up. */
const DISCARD_PATIENCE_MS = 2000;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Waits for the listeners' promises, but never on a host that has stopped
 * answering. */
async function patiently(pending: Promise<unknown>[]): Promise<void> {
  if (pending.length === 0) return;
  await Promise.race([Promise.allSettled(pending), delay(DISCARD_PATIENCE_MS)]);
}

/** Announces that the document goes, and waits for what keeps state beside it. */
function leave(ctx: PageContext, purpose: DropPurpose): Promise<void> {
  const pending: Promise<unknown>[] = [];
  ctx.events.emit("document-leaving", { purpose, pending });
  return patiently(pending);
}

/** Asks, when the document has unsaved changes, whether to save them first:
 * "Save As…" runs `save` and lets the document go only when it wrote the
 * file; "… Without Saving" gives the work up (announcing "work-discarded");
 * "Cancel", or a question that could not be asked, keeps everything. A
 * document let go is announced ("document-leaving") before this resolves. */
export function settleUnsavedWork(
  ctx: PageContext,
  purpose: DropPurpose,
  save: () => Promise<boolean>,
): Promise<boolean> {
  waiting++;
  const settled = queue.then(async () => {
    const mayGo = await decide(ctx, purpose, save);
    if (mayGo) await leave(ctx, purpose);
    return mayGo;
  });
  const done = settled.finally(() => waiting--);
  queue = done.catch(() => {});
  return done;
}

async function decide(
  ctx: PageContext,
  purpose: DropPurpose,
  save: () => Promise<boolean>,
): Promise<boolean> {
  if (!ctx.isModified()) return true;
  const path = ctx.doc.sourcePath;
  let answer: number;
  try {
    answer = await askQuestion(unsavedQuestion(fileNameOf(path), purpose));
  } catch (e) {
    console.error(e);
    ctx.status.show(`Could not ask about the unsaved changes: ${errorText(e)}`, "error");
    return false;
  }
  if (answer === 0) return save();
  if (answer === 1) {
    const pending: Promise<unknown>[] = [];
    ctx.events.emit("work-discarded", { path, purpose, pending });
    await patiently(pending);
    return true;
  }
  return false;
}

/** Whether the host took the answer: it refuses one to a request it no longer
 * waits for (it asked the user itself meanwhile). */
function answerClose(request: number, decision: "close" | "stay" | "asking"): Promise<boolean> {
  return invokeHost("answer_close", { request, decision }).then(
    () => true,
    (e: unknown) => {
      console.error("the close answer was not taken:", e);
      return false;
    },
  );
}

/** The host asks whether the window may close: at once when nothing would be
 * lost; otherwise the host is told the user is being asked (so it waits), and
 * then the user's answer. A request the host no longer waits for is not asked
 * about. */
export const answerCloseRequest = asAction(
  async (ctx: PageContext, request: number): Promise<void> => {
    if (!ctx.isModified() && !questionPending()) {
      // Nothing to ask, but a save a moment ago may still have its journal to remove.
      await leave(ctx, "closing");
      await answerClose(request, "close");
      return;
    }
    if (!(await answerClose(request, "asking"))) return;
    let close = false;
    try {
      close = await ctx.mayDropWork("closing");
    } finally {
      await answerClose(request, close ? "close" : "stay");
    }
  },
);

/** Answers each close the host asks about (re-announced on ctx.events). */
export function acceptCloseRequests(ctx: PageContext): void {
  onHostEvent("close-requested", (detail) => {
    const request = (detail as { request?: unknown } | null)?.request;
    if (typeof request !== "number" || !Number.isSafeInteger(request) || request <= 0) return;
    ctx.events.emit("close-requested", { request });
  });
  ctx.events.on("close-requested", ({ request }) => void answerCloseRequest(ctx, request));
}
