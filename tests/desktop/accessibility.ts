// The program's accessibility tree through atspi_tool.py: what a screen reader
// finds in the window and presses, as one request at a time to a helper that
// lives as long as the program.
import { spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { DesktopSession } from "./display";
import { PYTHON, here } from "./environment";
import { LineReader, poll } from "./process";

const ATSPI_TOOL = join(here, "atspi_tool.py");

/** A filter for elements of the accessibility tree (see atspi_tool.py). */
export interface Match {
  role?: string;
  name?: string;
  name_re?: string;
  text_re?: string;
  attrs?: Record<string, string>;
  states?: string[];
  within?: Match;
  index?: number;
  /** Roles whose insides are not searched (speeds up searches in file dialogs). */
  prune?: string[];
}

/** One element as the accessibility tree shows it. */
export interface Element {
  role: string;
  name: string;
  attrs: Record<string, string>;
  states: string[];
  extents: { x: number; y: number; width: number; height: number } | null;
  text: string | null;
  /** What a user reads in the element and below it. */
  deepText: string;
  value: number | null;
  actions: string[];
}

export const button = (name: string, more: Match = {}): Match => ({
  role: "push button",
  name,
  ...more,
});
export const byId = (id: string, more: Match = {}): Match => ({ attrs: { id }, ...more });

/** The desktop with the accessibility tree on top. App starts the helper once the program's
 * session bus is known, and stops it when the run ends. */
export class AccessibleSession extends DesktopSession {
  private atspiProc: ChildProcess | null = null;
  private atspiLines: LineReader | null = null;
  private atspiQueue: Promise<unknown> = Promise.resolve();

  protected startAtspi(): void {
    this.atspiProc = spawn(PYTHON, [ATSPI_TOOL, "serve"], {
      env: this.env,
      stdio: ["pipe", "pipe", "pipe"],
    });
    this.atspiProc.stderr!.resume();
    this.atspiProc.stdin!.on("error", () => {});
    this.atspiLines = new LineReader(this.atspiProc.stdout!);
  }

  protected stopAtspi(): void {
    this.atspiProc?.stdin?.end();
    this.atspiProc?.kill("SIGTERM");
  }

  /** One raw request to atspi_tool.py; throws its error text. */
  atspi<T = Record<string, unknown>>(req: Record<string, unknown>, timeoutMs = 60_000): Promise<T> {
    const next = this.atspiQueue.then(async () => {
      if (!this.atspiProc || !this.atspiLines) throw new Error("accessibility helper not running");
      this.atspiProc.stdin!.write(JSON.stringify(req) + "\n");
      const line = await this.atspiLines.next(timeoutMs);
      const answer = JSON.parse(line) as { ok: boolean; error?: string } & T;
      if (!answer.ok) throw new Error(answer.error);
      return answer as T;
    });
    this.atspiQueue = next.catch(() => {});
    return next;
  }

  /** The first element matching, waiting up to timeoutMs for it to appear. */
  async waitFor(match: Match, timeoutMs = 15_000): Promise<Element> {
    const r = await this.atspi<{ elements: Element[] }>(
      { cmd: "find", match, timeout: timeoutMs / 1000 },
      timeoutMs + 30_000,
    );
    return r.elements[0];
  }

  /** Every element matching now (possibly none). */
  async findAll(match: Match): Promise<Element[]> {
    try {
      const r = await this.atspi<{ elements: Element[] }>({
        cmd: "find",
        match,
        all: true,
        timeout: 0,
      });
      return r.elements;
    } catch (e) {
      if (/LookupError/.test((e as Error).message)) return [];
      throw e;
    }
  }

  /** Waits until no element matches. */
  async waitGone(match: Match, timeoutMs = 15_000): Promise<void> {
    await poll(
      async () => ((await this.findAll(match)).length === 0 ? true : null),
      timeoutMs,
      `${JSON.stringify(match)} to go away`,
    );
  }

  /** Presses an element through its accessible action (as a screen reader user would). */
  async press(match: Match, timeoutMs = 15_000): Promise<Element> {
    const r = await this.atspi<{ element: Element }>(
      { cmd: "press", match, timeout: timeoutMs / 1000 },
      timeoutMs + 30_000,
    );
    return r.element;
  }

  /** Replaces an editable element's text through its accessible text
   * interface, as assistive input does: no keys pass through the X server. */
  async setText(match: Match, text: string, timeoutMs = 15_000): Promise<void> {
    const r = await this.atspi<{ done: boolean }>(
      { cmd: "set_text", match, text, timeout: timeoutMs / 1000 },
      timeoutMs + 30_000,
    );
    if (!r.done) throw new Error(`the text of ${JSON.stringify(match)} could not be set`);
  }

  /** The text a user reads in the element. */
  async textOf(match: Match, timeoutMs = 15_000): Promise<string> {
    return (await this.waitFor(match, timeoutMs)).deepText;
  }

  /** Waits until the element's text matches (e.g. the status notice). */
  async waitForText(match: Match, re: RegExp, timeoutMs = 15_000): Promise<string> {
    return poll(
      async () => {
        const [el] = await this.findAll(match);
        return el && re.test(el.deepText) ? el.deepText : null;
      },
      timeoutMs,
      `text ${re} in ${JSON.stringify(match)}`,
    );
  }

  /** The deepest element under a screen point. */
  async elementAt(x: number, y: number): Promise<Element> {
    return (await this.atspi<{ element: Element }>({ cmd: "at_point", x, y })).element;
  }

  async dump(depth = 40): Promise<string> {
    return (await this.atspi<{ lines: string[] }>({ cmd: "dump", depth })).lines.join("\n");
  }

  /** Clicks the centre of an element found in the accessibility tree. */
  async clickElement(match: Match, buttonNo = 1): Promise<Element> {
    const el = await this.waitFor(match);
    if (!el.extents) throw new Error(`no extents for ${JSON.stringify(match)}`);
    await this.click(
      el.extents.x + el.extents.width / 2,
      el.extents.y + el.extents.height / 2,
      buttonNo,
    );
    return el;
  }
}
