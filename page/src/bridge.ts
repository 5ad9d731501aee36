// The only module that knows how the page reaches the host.

/** The page-side invoke function the shell installs before the page's script runs. */
interface ShellInvoke {
  invoke(command: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __velloriaShell?: ShellInvoke;
  }
}

/** Calls a host command; the promise settles once with the result or rejects
 * with the host's error text. */
export function invokeHost(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<unknown> {
  const shell = window.__velloriaShell;
  if (!shell) return Promise.reject("The host bridge is not available");
  return shell.invoke(command, args, options);
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  multiple?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

/** The native open dialog: a path, a list of paths (multiple), or null on cancel. */
export function openFileDialog(options: DialogOptions = {}): Promise<string | string[] | null> {
  Object.freeze(options);
  return invokeHost("plugin:dialog|open", { options }) as Promise<string | string[] | null>;
}

/** The native save dialog: the chosen path, or null on cancel. */
export function saveFileDialog(options: DialogOptions = {}): Promise<string | null> {
  Object.freeze(options);
  return invokeHost("plugin:dialog|save", { options }) as Promise<string | null>;
}
