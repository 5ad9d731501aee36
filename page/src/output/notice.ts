// The "Preparing…" notice a save shows while composing takes longer than a moment.
import type { Status } from "../view/status";

export const PREPARING = "Preparing…";
/** How long composing may take before the notice appears, ms. */
export const PREPARING_DELAY_MS = 300;

export interface PreparingNotice {
  /** Composing is over: the notice will not appear any more. */
  settle(): void;
  /** Hides the notice if this save showed it and nothing has replaced it. */
  hide(): void;
}

export function startPreparingNotice(status: Status): PreparingNotice {
  let shown = false;
  let timer: ReturnType<typeof setTimeout> | null = setTimeout(() => {
    timer = null;
    shown = true;
    status.show(PREPARING);
  }, PREPARING_DELAY_MS);
  return {
    settle() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
    hide() {
      if (shown) status.hide(PREPARING);
    },
  };
}
