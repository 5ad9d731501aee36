// Unsaved work is never dropped without a word: before the window closes or
// another document replaces this one, a document with unsaved changes asks
// whether to save them, go on without them, or stay.
import { askQuestion, invokeHost, onHostEvent, type Question } from "../bridge";
import type { PageContext } from "../context";
import { fileNameOf } from "../core/names";
import { errorText } from "../errors";
import type { DropPurpose } from "../events";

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

/** The questions about the document's unsaved work; one for the page. */
export class UnsavedWork {
  // One question at a time: a close asked for while an opening's question is
  // still open waits for it, and then sees what it left.
  private queue: Promise<unknown> = Promise.resolve();
  private waiting = 0;

  /** `save` saves the document, true once it wrote the file. */
  constructor(
    private readonly ctx: PageContext,
    private readonly save: () => Promise<boolean>,
  ) {}

  /** Whether a question about unsaved work is open or waiting to be asked. */
  get questionPending(): boolean {
    return this.waiting > 0;
  }

  /** Asks, when the document has unsaved changes, whether to save them first:
   * "Save As…" saves and lets the document go only when that wrote the file;
   * "… Without Saving" gives the work up (announcing "work-discarded");
   * "Cancel", or a question that could not be asked, keeps everything. A
   * document let go is announced ("document-leaving") before this resolves. */
  settle(purpose: DropPurpose): Promise<boolean> {
    this.waiting++;
    const settled = this.queue.then(async () => {
      const mayGo = await this.decide(purpose);
      if (mayGo) await leave(this.ctx, purpose);
      return mayGo;
    });
    const done = settled.finally(() => this.waiting--);
    this.queue = done.catch(() => {});
    return done;
  }

  private async decide(purpose: DropPurpose): Promise<boolean> {
    const { ctx } = this;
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
    if (answer === 0) return this.save();
    if (answer === 1) {
      const pending: Promise<unknown>[] = [];
      ctx.events.emit("work-discarded", { path, purpose, pending });
      await patiently(pending);
      return true;
    }
    return false;
  }

  /** Answers each close the host asks about (re-announced on ctx.events). */
  acceptCloseRequests(): void {
    const { ctx } = this;
    onHostEvent("close-requested", (detail) => {
      const request = (detail as { request?: unknown } | null)?.request;
      if (typeof request !== "number" || !Number.isSafeInteger(request) || request <= 0) return;
      ctx.events.emit("close-requested", { request });
    });
    ctx.events.on("close-requested", ({ request }) => void this.answerCloseRequest(request));
  }

  /** The host asks whether the window may close: at once when nothing would be
   * lost; otherwise the host is told the user is being asked (so it waits), and
   * then the user's answer. A request the host no longer waits for is not asked
   * about. */
  private answerCloseRequest(request: number): Promise<void> {
    const { ctx } = this;
    return ctx.busy.run(async () => {
      if (!ctx.isModified() && !this.questionPending) {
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
    });
  }
}
