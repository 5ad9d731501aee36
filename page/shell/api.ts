// What the bridge script installs as window.__velloriaShell, shared by the
// script that implements it and the page module that uses it.

/** Options of one call. `body` sends these bytes as the raw request body,
 * with the arguments in a header, to a command that takes a raw body. */
export interface InvokeOptions {
  body?: Uint8Array;
}

export type HostEventListener = (detail: unknown) => void;

export interface VelloriaShell {
  /** Calls a host command; settles once with its result, or rejects with the
   * host's error text. */
  invoke(command: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  /** Calls `listener` with the parsed detail of each host event `name` until
   * the returned function is called. */
  listen(name: string, listener: HostEventListener): () => void;
  /** The host's way in: hands over event `name` with its detail as JSON text. */
  deliver(name: string, detail: string): void;
}

declare global {
  interface Window {
    __velloriaShell?: VelloriaShell;
  }
}
