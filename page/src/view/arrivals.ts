// Files that come from outside the page — a start of the program with a file,
// a second start, a drop — arrive while the user may be busy: a dialog or a
// question open, a document opening or being saved. They wait until the page
// is idle, then run in the order they came. A document that arrives replaces
// everything still waiting (it replaces the document too): the last one wins.
// While something waits, <body> carries `data-arrival-waiting`, so whoever
// drives the page can tell a file that came and waits from one that never came.
import type { Busy } from "./busy";

type Job = () => Promise<void>;

export class Arrivals {
  private waiting: { document: boolean; run: Job }[] = [];
  private draining = false;

  /** Each waits until `busy` is idle. */
  constructor(private readonly busy: Busy) {}

  /** A document to open: whatever waited before is dropped. */
  document(run: Job): void {
    this.waiting = [{ document: true, run }];
    this.show();
    void this.drain();
  }

  /** Something to do to the open document (a dropped picture). Dropped when a
   * document waits, since it would land on that one instead. */
  change(run: Job): void {
    if (this.waiting.some((job) => job.document)) return;
    this.waiting.push({ document: false, run });
    this.show();
    void this.drain();
  }

  private show(): void {
    if (this.waiting.length > 0) document.body.dataset.arrivalWaiting = "";
    else delete document.body.dataset.arrivalWaiting;
  }

  private async drain(): Promise<void> {
    if (this.draining) return;
    this.draining = true;
    try {
      for (;;) {
        await this.busy.whenIdle();
        const job = this.waiting.shift();
        this.show();
        if (!job) return;
        try {
          await job.run();
        } catch (e) {
          console.error(e);
        }
      }
    } finally {
      this.draining = false;
    }
  }
}
