// The only module that knows how the page reaches the host.
import type { HostEventListener, InvokeOptions } from "../shell/api";

export type { HostEventListener, InvokeOptions };

/** Calls a host command; the promise settles once with the result or rejects
 * with the host's error text. With `options.body` the bytes go to the host as
 * they are, for a command that takes a raw body. */
export function invokeHost(
  command: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<unknown> {
  const shell = window.__velloriaShell;
  if (!shell) return Promise.reject("The host bridge is not available");
  return shell.invoke(command, args, options);
}

/** Calls `listener` with the detail of each host event `name` ("close-requested",
 * "file-handed-over", ...) until the returned function is called. A listener
 * that throws is reported and does not keep the event from the others. */
export function onHostEvent(name: string, listener: HostEventListener): () => void {
  const shell = window.__velloriaShell;
  if (!shell || typeof shell.listen !== "function") return () => {};
  return shell.listen(name, listener);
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

export interface Question {
  message: string;
  /** A second, smaller line. */
  detail?: string;
  /** One to four labels, in the order shown. */
  buttons: string[];
  /** The button Return presses (index). */
  default?: number;
  /** The answer when the dialog is closed or Escape pressed (index). */
  cancel?: number;
}

/** A native question over the window: the index of the chosen button. */
export function askQuestion(question: Question): Promise<number> {
  return invokeHost("plugin:dialog|ask", { ...question }) as Promise<number>;
}
