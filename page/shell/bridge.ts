// The page's half of the bridge, run before any page script: installs
// window.__velloriaShell. The object is frozen and the property neither
// writable nor configurable, so the page cannot swap the transport out from
// under itself. Every call is a POST that needs no set-up, so there is no
// "not ready" state in which calls would have to wait.
import type { InvokeOptions, VelloriaShell } from "./api";
import { createHostEvents } from "./events";
import { buildRequest, textOf } from "./wire";

/** Given by the host, which wraps this script in a scope that defines it. */
declare const velloriaBridgeConfig: {
  endpoint: string;
  commandHeader: string;
  argsHeader: string;
  lengthHeader: string;
};

function install(): void {
  if (window.__velloriaShell) return;
  const config = velloriaBridgeConfig;
  const names = {
    command: config.commandHeader,
    args: config.argsHeader,
    length: config.lengthHeader,
  };
  const post = window.fetch.bind(window);
  const parse = JSON.parse;
  const report =
    typeof window.reportError === "function"
      ? window.reportError.bind(window)
      : console.error.bind(console);

  async function decode(response: Response): Promise<unknown> {
    const type = (response.headers.get("Content-Type") || "").split(";")[0]!.trim().toLowerCase();
    if (type === "application/json") return parse(await response.text());
    if (type === "text/plain") return response.text();
    return response.arrayBuffer();
  }

  async function send(command: string, args: unknown, options?: InvokeOptions): Promise<unknown> {
    const request = buildRequest(command, args === undefined ? {} : args, options, names);
    let response: Response;
    try {
      response = await post(config.endpoint, {
        method: "POST",
        headers: request.headers,
        body: request.body as BodyInit,
        cache: "no-store",
      });
    } catch (error) {
      throw "The host did not answer " + command + ": " + textOf(error);
    }
    if (!response.ok) {
      const text = await response.text();
      let reason: unknown;
      try {
        reason = parse(text);
      } catch {
        reason = text;
      }
      throw reason;
    }
    return decode(response);
  }

  const events = createHostEvents(report);
  const shell: VelloriaShell = {
    invoke: (command, args = {}, options) => send(String(command), args, options),
    listen: events.listen,
    deliver: events.deliver,
  };
  Object.defineProperty(window, "__velloriaShell", {
    value: Object.freeze(shell),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}

install();
