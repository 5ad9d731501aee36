// The dialog facility's additions: alert and confirm become calls to the
// host's native dialogs.
import type { VelloriaShell } from "./api";

function install(): void {
  const shell: VelloriaShell | undefined = window.__velloriaShell;
  if (!shell) return;
  const text = (message: unknown) => (message === undefined ? "" : String(message));
  // Each returns the call's promise, never a boolean: the page does not wait on
  // a dialog. The host's permission table refuses confirm.
  window.alert = ((message?: unknown) =>
    shell.invoke("plugin:dialog|message", {
      message: text(message),
    })) as unknown as Window["alert"];
  window.confirm = ((message?: unknown) =>
    shell.invoke("plugin:dialog|confirm", {
      message: text(message),
    })) as unknown as Window["confirm"];
}

install();
