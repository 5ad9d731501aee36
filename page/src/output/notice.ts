// The "Preparing…" notice a save shows while composing takes longer than a moment.
import { els } from "../dom";
import { editor } from "../state";
import { showStatus } from "../view/status";

export const PREPARING = "Preparing…";
/** How long composing may take before the notice appears, ms. */
export const PREPARING_DELAY_MS = 300;

export interface PreparingNotice {
  /** Composing is over: the notice will not appear any more. */
  settle(): void;
  /** Hides the notice if this save showed it and nothing has replaced it. */
  hide(): void;
}

export function startPreparingNotice(): PreparingNotice {
  let shown = false;
  let timer: ReturnType<typeof setTimeout> | null = setTimeout(() => {
    timer = null;
    shown = true;
    showStatus(PREPARING);
  }, PREPARING_DELAY_MS);
  return {
    settle() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
    hide() {
      const status = els.status;
      if (!shown || status.textContent !== PREPARING || !status.classList.contains("show")) {
        return;
      }
      status.className = "status";
      if (editor.statusTimer !== null) clearTimeout(editor.statusTimer);
      editor.statusTimer = null;
    },
  };
}
