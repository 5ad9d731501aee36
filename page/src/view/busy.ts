// While any user action is under way (an opening, a save, a picture being read
// and decoded), <body> carries `data-busy`; it goes once every one of them has
// settled. Whoever drives the page (tests, benchmarks, assistive tools) can
// then tell "still working" from "done, and nothing more will follow" without
// guessing how long to wait.

/** The page's work under way; one per page, in the context. */
export class Busy {
  private running = 0;
  /** Pickers shown without an action running (the image picker), which a file
   * handed over must wait for too but which are no work under way. */
  private picking = 0;
  private idleWaiters: (() => void)[] = [];

  /** `marked` carries `data-busy` while an action runs (the page's <body>). */
  constructor(private readonly marked: HTMLElement) {}

  private wakeIfIdle(): void {
    if (this.running > 0 || this.picking > 0) return;
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    for (const wake of waiters) wake();
  }

  /** Marks one action as started; the returned function ends it (once). */
  private begin(): () => void {
    this.running++;
    this.marked.dataset.busy = "";
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.running--;
      if (this.running === 0) delete this.marked.dataset.busy;
      this.wakeIfIdle();
    };
  }

  /** Runs `action` with the page busy from now until it settles. */
  async run<T>(action: () => Promise<T>): Promise<T> {
    const end = this.begin();
    try {
      return await action();
    } finally {
      end();
    }
  }

  /** Keeps the page busy until `target` fires the first of `events`. Listeners
   * added before this call run before the page is marked settled. */
  until(target: EventTarget, events: readonly string[]): void {
    const end = this.begin();
    for (const type of events) target.addEventListener(type, end, { once: true });
  }

  /** Counts a picker the page shows outside any action as open until `target`
   * fires the first of `events` (it does not mark the page busy). */
  pickingUntil(target: EventTarget, events: readonly string[]): void {
    this.picking++;
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      for (const type of events) target.removeEventListener(type, end);
      this.picking--;
      this.wakeIfIdle();
    };
    for (const type of events) target.addEventListener(type, end, { once: true });
  }

  /** Resolves once no action runs and no picker is shown: at once when none is. */
  whenIdle(): Promise<void> {
    return new Promise((resolve) => {
      this.idleWaiters.push(resolve);
      this.wakeIfIdle();
    });
  }
}
