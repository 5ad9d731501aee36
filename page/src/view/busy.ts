// While any user action is under way (an opening, a save, a picture being read
// and decoded), <body> carries `data-busy`; it goes once every one of them has
// settled. Whoever drives the page (tests, benchmarks, assistive tools) can
// then tell "still working" from "done, and nothing more will follow" without
// guessing how long to wait.

let running = 0;
/** Pickers shown without an action running (the image picker), which a file
 * handed over must wait for too but which are no work under way. */
let picking = 0;
let idleWaiters: (() => void)[] = [];

function wakeIfIdle(): void {
  if (running > 0 || picking > 0) return;
  const waiters = idleWaiters;
  idleWaiters = [];
  for (const wake of waiters) wake();
}

/** Marks one action as started; the returned function ends it (once). */
function begin(): () => void {
  running++;
  document.body.dataset.busy = "";
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    running--;
    if (running === 0) delete document.body.dataset.busy;
    wakeIfIdle();
  };
}

/** The same action, with the page busy from its call until it settles. */
export function asAction<A extends unknown[], T>(
  action: (...args: A) => Promise<T>,
): (...args: A) => Promise<T> {
  return async (...args: A): Promise<T> => {
    const end = begin();
    try {
      return await action(...args);
    } finally {
      end();
    }
  };
}

/** Keeps the page busy until `target` fires the first of `events`. Listeners
 * added before this call run before the page is marked settled. */
export function busyUntil(target: EventTarget, events: readonly string[]): void {
  const end = begin();
  for (const type of events) target.addEventListener(type, end, { once: true });
}

/** Counts a picker the page shows outside any action as open until `target`
 * fires the first of `events` (it does not mark the page busy). */
export function pickingUntil(target: EventTarget, events: readonly string[]): void {
  picking++;
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    for (const type of events) target.removeEventListener(type, end);
    picking--;
    wakeIfIdle();
  };
  for (const type of events) target.addEventListener(type, end, { once: true });
}

/** Resolves once no action runs and no picker is shown: at once when none is. */
export function whenIdle(): Promise<void> {
  return new Promise((resolve) => {
    idleWaiters.push(resolve);
    wakeIfIdle();
  });
}
