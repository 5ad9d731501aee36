import { els } from "../dom";
import { editor } from "../state";

export type StatusKind = "info" | "error";

/** Shows one notice; it hides 3 s (info) or 6 s (error) after the latest call. */
export function showStatus(message: string, kind: string = "info"): void {
  const el = els.status;
  el.textContent = message;
  el.className = `status show ${kind}`;
  if (editor.statusTimer !== null) clearTimeout(editor.statusTimer);
  editor.statusTimer = setTimeout(
    () => {
      el.className = "status";
      editor.statusTimer = null;
    },
    kind === "error" ? 6000 : 3000,
  );
}
