// The notice line: one message at a time, hidden a while after it was shown.

export type StatusKind = "info" | "error";

export interface Status {
  /** Shows one notice; it hides 3 s (info) or 6 s (error) after the latest call. */
  show(message: string, kind?: StatusKind): void;
  /** Shows an info notice that stays until `hide(message)` or another notice:
   * a prompt that holds while the program waits for the user. */
  hold(message: string): void;
  /** Hides the notice now if it still shows `message`; a later notice stays. */
  hide(message: string): void;
}

export function createStatus(el: HTMLElement): Status {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    show(message, kind = "info") {
      el.textContent = message;
      el.className = `status show ${kind}`;
      stopTimer();
      timer = setTimeout(
        () => {
          el.className = "status";
          timer = null;
        },
        kind === "error" ? 6000 : 3000,
      );
    },
    hold(message) {
      el.textContent = message;
      el.className = "status show info";
      stopTimer();
    },
    hide(message) {
      if (el.textContent !== message || !el.classList.contains("show")) return;
      el.className = "status";
      stopTimer();
    },
  };
}
