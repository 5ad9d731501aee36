// Drives the real program as a user would: a private Xvfb display, a D-Bus
// session with the accessibility bus, the program's accessibility tree through
// atspi_tool.py, and xdotool for keys, pointer and the native file dialogs.
//
//   const app = await launchApp({ testHost: true });
//   await app.press(button("Open PDF…"));
//   await app.answerFileDialog("/tmp/x/form.pdf");
//   await app.waitFor({ role: "push button", name: "Save As…", states: ["enabled"] });
//   const shot = await app.screenshot("opened");
//   const result = await app.close();   // { code, leftovers }
//
// Every wait is bounded and waits on a signal of the program (a window, an
// element in the accessibility tree, a line from the test host), never on time.
import { spawn, type ChildProcess } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { LineReader, delay, poll, run, type RunResult } from "./process";
import { readScreenshot, type Shot } from "./screenshot";

export { type Shot } from "./screenshot";

export const WINDOW_TITLE = "Velloria — PDF Editor";
export const here = fileURLToPath(new URL(".", import.meta.url));
export const repoRoot = resolve(here, "../..");
export const artifactsDir = join(repoRoot, "build", "desktop-artifacts");
const PYTHON = "/usr/bin/python3";
const ATSPI_TOOL = join(here, "atspi_tool.py");
const LAUNCHER = join(here, "launch.sh");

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

export function buildDir(): string {
  return resolve(repoRoot, process.env.VELLORIA_BUILD ?? "build/default");
}

export function shippedExe(): string {
  return join(buildDir(), "src", "velloria-tmp");
}

/** The test-only executable (same program, runs page script from stdin). */
export function testHostExe(): string | null {
  const stack = [buildDir()];
  while (stack.length) {
    const dir = stack.pop()!;
    let names: string[];
    try {
      names = readdirSync(dir);
    } catch {
      continue;
    }
    for (const name of names) {
      if (name === "CMakeFiles" || name === "_deps") continue;
      const full = join(dir, name);
      const st = statSync(full, { throwIfNoEntry: false });
      if (!st) continue;
      if (st.isDirectory()) stack.push(full);
      else if (name === "velloria-test-host" && st.mode & 0o111) return full;
    }
  }
  return null;
}

const TOOLS = ["/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/dbus-run-session", PYTHON];

/** Why the desktop tests cannot run here, or null when they can. */
export function desktopSkipReason(opts: { testHost?: boolean } = {}): string | null {
  for (const tool of [...TOOLS, "/usr/libexec/at-spi-bus-launcher", "/usr/bin/import"]) {
    if (!existsSync(tool)) return `${tool} is missing (run scripts/install-deps.sh)`;
  }
  if (opts.testHost) {
    if (!testHostExe()) return `no velloria-test-host under ${buildDir()} (run make host)`;
  } else if (!existsSync(shippedExe())) {
    return `${shippedExe()} is missing (run make host)`;
  }
  return null;
}

/** A private X server on a free display number. */
export class Display {
  private constructor(
    readonly name: string,
    private readonly proc: ChildProcess,
  ) {}

  static async start(timeoutMs = 15_000): Promise<Display> {
    const proc = spawn(
      "/usr/bin/Xvfb",
      ["-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"],
      { stdio: ["ignore", "pipe", "pipe"] },
    );
    const lines = new LineReader(proc.stdout!);
    const number = await lines.next(timeoutMs).catch((e: Error) => {
      proc.kill("SIGKILL");
      throw new Error(`Xvfb did not report a display: ${e.message}`);
    });
    return new Display(`:${number.trim()}`, proc);
  }

  async stop(): Promise<void> {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    const gone = new Promise((r) => this.proc.once("exit", r));
    this.proc.kill("SIGTERM");
    await Promise.race([gone, delay(5000)]);
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill("SIGKILL");
  }
}

export interface LaunchOptions {
  /** Start the test-only executable (enables app.eval). Default: the shipped program. */
  testHost?: boolean;
  /** Another executable to run (must show the same window). */
  exe?: string;
  timeoutMs?: number;
}

export interface ExitReport {
  code: number | null;
  signal: string | null;
  /** Processes of this run still alive after the program ended ("pid comm"). */
  leftovers: string[];
  stderr: string;
}

/** Every live process carrying this run's tag in its environment. */
function taggedProcesses(tag: string): { pid: number; comm: string }[] {
  const found: { pid: number; comm: string }[] = [];
  const needle = `VELLORIA_E2E_RUN=${tag}`;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const env = readFileSync(`/proc/${entry}/environ`, "latin1");
      if (!env.split("\0").includes(needle)) continue;
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      if (/\) Z /.test(stat)) continue; // a zombie has already ended
      found.push({
        pid: Number(entry),
        comm: readFileSync(`/proc/${entry}/comm`, "latin1").trim(),
      });
    } catch {
      // the process ended while we looked
    }
  }
  return found;
}

export class App {
  readonly stderrChunks: string[] = [];
  private exited: Promise<{ code: number | null; signal: string | null }>;
  private stdout: LineReader;
  private atspiProc: ChildProcess | null = null;
  private atspiLines: LineReader | null = null;
  private atspiQueue: Promise<unknown> = Promise.resolve();
  private evalQueue: Promise<unknown> = Promise.resolve();
  private disposed = false;
  window = "";
  busAddress = "";

  private constructor(
    readonly display: Display,
    readonly session: ChildProcess,
    readonly tag: string,
    readonly testHost: boolean,
  ) {
    this.stdout = new LineReader(session.stdout!);
    // A write to a program that has just ended must not crash the test run.
    session.stdin!.on("error", () => {});
    session.stderr!.setEncoding("utf8");
    session.stderr!.on("data", (d: string) => this.stderrChunks.push(d));
    this.exited = new Promise((r) => session.once("exit", (code, signal) => r({ code, signal })));
  }

  /** Environment for our own helpers (xdotool, import, atspi_tool) on this display. */
  get env(): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: this.display.name };
    delete env.WAYLAND_DISPLAY;
    if (this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    return env;
  }

  static async launch(opts: LaunchOptions = {}): Promise<App> {
    const timeoutMs = opts.timeoutMs ?? 60_000;
    const exe = opts.exe ?? (opts.testHost ? testHostExe() : shippedExe());
    if (!exe || !existsSync(exe)) throw new Error(`program not found: ${exe}`);
    const display = await Display.start();
    const stateDir = mkdtempSync(join(tmpdir(), "velloria-e2e-"));
    const stateFile = join(stateDir, "session");
    const tag = randomUUID();
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      DISPLAY: display.name,
      GDK_BACKEND: "x11",
      VELLORIA_E2E_RUN: tag,
    };
    for (const name of [
      "WAYLAND_DISPLAY",
      "DBUS_SESSION_BUS_ADDRESS",
      "NO_AT_BRIDGE",
      "AT_SPI_BUS_ADDRESS",
    ])
      delete env[name];
    const session = spawn("/usr/bin/dbus-run-session", ["--", LAUNCHER, stateFile, exe], {
      env,
      stdio: ["pipe", "pipe", "pipe"],
    });
    const app = new App(display, session, tag, !!opts.testHost);
    try {
      await app.started(stateFile, timeoutMs);
    } catch (e) {
      const stderr = app.stderrChunks.join("").slice(-4000);
      await app.dispose();
      throw new Error(`${(e as Error).message}\n--- program stderr ---\n${stderr}`);
    }
    return app;
  }

  private async started(stateFile: string, timeoutMs: number): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    const left = () => Math.max(1000, deadline - Date.now());
    const ended = this.exited.then((e) => {
      throw new Error(`the program ended during start-up (code ${e.code}, signal ${e.signal})`);
    });
    ended.catch(() => {});
    const ready = async () => {
      if (this.testHost) {
        // Session helpers may print a line of their own first; the test host's is "READY".
        await poll(
          async () => ((await this.stdout.next(left())).trim() === "READY" ? true : null),
          left(),
          "READY",
        );
      }
      this.busAddress = await poll(
        () => {
          if (!existsSync(stateFile)) return null;
          const first = readFileSync(stateFile, "utf8").split("\n")[0];
          return first ? first : null;
        },
        left(),
        "the session bus address",
      );
      this.window = await poll(
        async () => (await this.findWindows(`^${WINDOW_TITLE}$`))[0] ?? null,
        left(),
        "the main window",
      );
      this.startAtspi();
      await this.waitFor(button("Open PDF…"), left());
    };
    await Promise.race([ready(), ended]);
  }

  // ---- accessibility tree ----

  private startAtspi(): void {
    this.atspiProc = spawn(PYTHON, [ATSPI_TOOL, "serve"], {
      env: this.env,
      stdio: ["pipe", "pipe", "pipe"],
    });
    this.atspiProc.stderr!.resume();
    this.atspiProc.stdin!.on("error", () => {});
    this.atspiLines = new LineReader(this.atspiProc.stdout!);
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

  // ---- test host: script in the page ----

  /** Runs `body` as the body of an async function in the page (test host only). */
  eval<T = unknown>(body: string, timeoutMs = 30_000): Promise<T> {
    if (!this.testHost) throw new Error("eval needs the test host (launch with testHost: true)");
    const request = body.includes("\n")
      ? `return await (new (Object.getPrototypeOf(async function () {}).constructor)(${JSON.stringify(body)}))();`
      : body;
    const next = this.evalQueue.then(async () => {
      this.session.stdin!.write(request + "\n");
      let reply = await this.stdout.next(timeoutMs);
      while (!reply.startsWith("{")) reply = await this.stdout.next(timeoutMs);
      const answer = JSON.parse(reply) as {
        ok: boolean;
        value?: T;
        error?: string;
      };
      if (!answer.ok) throw new PageError(answer.error ?? "");
      return answer.value as T;
    });
    this.evalQueue = next.catch(() => {});
    return next;
  }

  /** The program's next line on standard output (programs other than the test host). */
  nextLine(timeoutMs = 10_000): Promise<string> {
    return this.stdout.next(timeoutMs);
  }

  // ---- X: windows, keys, pointer, screenshots ----

  xdo(...args: string[]): Promise<RunResult> {
    return run("/usr/bin/xdotool", args, { env: this.env, timeoutMs: 20_000 });
  }

  /** Visible windows whose name matches the regular expression. */
  async findWindows(nameRe: string): Promise<string[]> {
    const r = await this.xdo("search", "--onlyvisible", "--name", nameRe);
    return r.stdout.split("\n").filter(Boolean);
  }

  async windowName(id = this.window): Promise<string> {
    return (await this.xdo("getwindowname", id)).stdout.replace(/\n$/, "");
  }

  async windowGeometry(
    id = this.window,
  ): Promise<{ x: number; y: number; width: number; height: number }> {
    const out = (await this.xdo("getwindowgeometry", "--shell", id)).stdout;
    const v = (k: string) => Number(new RegExp(`^${k}=(-?\\d+)`, "m").exec(out)?.[1]);
    return { x: v("X"), y: v("Y"), width: v("WIDTH"), height: v("HEIGHT") };
  }

  /** Sends keys (xdotool names, e.g. "ctrl+plus", "Return") to the focused window of ours. */
  async key(...keys: string[]): Promise<void> {
    await this.xdo("key", "--clearmodifiers", "--delay", "30", ...keys);
  }

  async type(text: string): Promise<void> {
    await this.xdo("type", "--clearmodifiers", "--delay", "15", text);
  }

  async focusWindow(id = this.window): Promise<void> {
    await this.xdo("windowfocus", "--sync", id);
  }

  /** Pointer click at screen coordinates (1 left, 3 right). */
  async click(x: number, y: number, buttonNo = 1): Promise<void> {
    await this.xdo("mousemove", "--sync", String(Math.round(x)), String(Math.round(y)));
    await this.xdo("click", String(buttonNo));
  }

  /** Presses the left button at x, y, moves by dx, dy in steps, and releases (a drag). */
  async drag(x: number, y: number, dx: number, dy: number, steps = 8): Promise<void> {
    await this.xdo("mousemove", "--sync", String(Math.round(x)), String(Math.round(y)));
    await this.xdo("mousedown", "1");
    for (let i = 1; i <= steps; i++) {
      const px = Math.round(x + (dx * i) / steps);
      const py = Math.round(y + (dy * i) / steps);
      await this.xdo("mousemove", "--sync", String(px), String(py));
    }
    await this.xdo("mouseup", "1");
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

  /** Screenshot of the whole display, saved as build/desktop-artifacts/<name>.png. */
  async screenshot(name: string): Promise<Shot> {
    mkdirSync(artifactsDir, { recursive: true });
    const path = join(artifactsDir, `${name}.png`);
    await run("/usr/bin/import", ["-window", "root", path], { env: this.env, timeoutMs: 30_000 });
    return readScreenshot(path);
  }

  /** Drags a file from a file-manager-like window onto screen point x, y and drops it. */
  async dropFile(path: string, x: number, y: number, timeoutMs = 20_000): Promise<string> {
    const source = spawn(PYTHON, [join(here, "drag_source.py"), path], {
      env: this.env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    source.stderr!.resume();
    const lines = new LineReader(source.stdout!);
    try {
      await lines.next(timeoutMs);
      const [win] = await poll(
        async () => {
          const found = await this.findWindows("^velloria-drag-source$");
          return found.length ? found : null;
        },
        timeoutMs,
        "the drag source window",
      );
      const g = await this.windowGeometry(win);
      const sx = g.x + g.width / 2;
      const sy = g.y + g.height / 2;
      await this.xdo("mousemove", "--sync", String(sx), String(sy));
      await this.xdo("mousedown", "1");
      // Move in steps, as a hand does, so the toolkits see the drag start and enter the target.
      for (let i = 1; i <= 12; i++) {
        const px = sx + ((x - sx) * i) / 12;
        const py = sy + ((y - sy) * i) / 12;
        await this.xdo("mousemove", "--sync", String(Math.round(px)), String(Math.round(py)));
      }
      await this.xdo("mousemove", "--sync", String(x + 2), String(y + 2));
      await this.xdo("mousemove", "--sync", String(x), String(y));
      await this.xdo("mouseup", "1");
      return await lines.next(timeoutMs);
    } finally {
      source.kill("SIGTERM");
    }
  }

  /** Takes screenshots until `ready` holds for one (the screen is the signal), at most timeoutMs;
   * returns the last one either way, so the test's own checks report what was seen. */
  async screenshotWhen(
    name: string,
    ready: (shot: Shot) => boolean,
    timeoutMs = 10_000,
  ): Promise<Shot> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const shot = await this.screenshot(name);
      if (ready(shot) || Date.now() > deadline) return shot;
      await delay(100);
    }
  }

  // ---- native file dialogs ----

  /** Waits for a visible window other than the main one (a dialog) and returns its id. */
  async waitForDialog(timeoutMs = 15_000): Promise<string> {
    return poll(
      async () => (await this.findWindows(".")).find((w) => w !== this.window) ?? null,
      timeoutMs,
      "a dialog window",
    );
  }

  /** The editable text fields of the open file chooser (name or location field first). */
  async dialogFields(): Promise<Element[]> {
    const fields = await this.findAll({
      role: "text",
      states: ["editable", "showing"],
      within: { role: "file chooser" },
      prune: ["table", "list box", "document web"],
    });
    return fields.sort(
      (a, b) => Number(b.states.includes("focused")) - Number(a.states.includes("focused")),
    );
  }

  /** Shows a folder in the open dialog (types it into the location field, ending in "/"). */
  async showFolderInDialog(folder: string, timeoutMs = 15_000): Promise<void> {
    const dialog = await this.waitForDialog(timeoutMs);
    await this.focusWindow(dialog);
    await this.waitFor({ role: "file chooser" }, timeoutMs);
    await this.key("ctrl+l");
    await this.key("ctrl+a");
    await this.type(folder.endsWith("/") ? folder : folder + "/");
    // Return on a folder opens it in the dialog (it does not answer the dialog).
    await poll(
      async () =>
        (await this.dialogFields()).some((f) => f.text?.startsWith(folder)) ? true : null,
      5000,
      "the typed folder",
    ).catch(() => {});
    await this.key("Return");
  }

  /** The file names the open dialog lists (its file table's name cells). */
  async dialogListedNames(): Promise<string[]> {
    const cells = await this.findAll({
      role: "table cell",
      states: ["showing"],
      within: { role: "table", name: "Files" },
      prune: ["document web"],
    });
    return cells.map((c) => c.name).filter(Boolean);
  }

  /** The name the save dialog proposes. */
  async proposedSaveName(timeoutMs = 15_000): Promise<string> {
    await this.waitForDialog(timeoutMs);
    return poll(
      async () => (await this.dialogFields())[0]?.text ?? null,
      timeoutMs,
      "the save dialog's name field",
    );
  }

  /** Answers the open dialog (mode "open") or save dialog ("save") by typing a path. */
  async answerFileDialog(
    path: string,
    mode: "open" | "save" = "open",
    timeoutMs = 20_000,
  ): Promise<void> {
    const dialog = await this.waitForDialog(timeoutMs);
    await this.focusWindow(dialog);
    // Wait for the chooser to be in the accessibility tree, so keys reach a ready widget.
    await this.waitFor({ role: "file chooser" }, timeoutMs);
    if (mode === "open") await this.key("ctrl+l");
    // Path completion can swallow an early Return, and a busy X server can garble a typed
    // letter outside ASCII: wait until the field shows exactly the path, else type it again.
    for (let attempt = 0; attempt < 3; attempt++) {
      await this.focusWindow(dialog);
      await this.key("ctrl+a");
      await this.type(path);
      const shown = await poll(
        async () => ((await this.dialogFields()).some((f) => f.text === path) ? true : null),
        3000,
        "the typed path",
      ).catch(() => false);
      if (shown) break;
    }
    await this.closeDialogWith(dialog, "Return", timeoutMs);
  }

  /** Dismisses the open dialog with Escape. */
  async cancelFileDialog(timeoutMs = 15_000): Promise<void> {
    const dialog = await this.waitForDialog(timeoutMs);
    await this.focusWindow(dialog);
    await this.closeDialogWith(dialog, "Escape", timeoutMs);
  }

  private async closeDialogWith(dialog: string, key: string, timeoutMs: number): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      await this.focusWindow(dialog).catch(() => {});
      await this.key(key);
      const gone = await poll(
        async () => (!(await this.findWindows(".")).includes(dialog) ? true : null),
        1500,
        "",
      ).catch(() => false);
      if (gone) return;
      if (Date.now() > deadline) throw new Error(`dialog ${dialog} did not close on ${key}`);
    }
  }

  // ---- ending ----

  /** Closes the window as a window manager would and reports how the program ended. */
  async close(timeoutMs = 20_000): Promise<ExitReport> {
    await this.atspi({ cmd: "close_window", window: Number(this.window) });
    return this.waitExit(timeoutMs);
  }

  /** Waits for the program to end; then lists processes of this run still alive. */
  async waitExit(timeoutMs = 20_000): Promise<ExitReport> {
    const result = await Promise.race([this.exited, delay(timeoutMs).then(() => null)]);
    if (!result) {
      const stderr = this.stderrChunks.join("").slice(-3000);
      throw new Error(
        `the program did not end within ${timeoutMs} ms\n--- program stderr ---\n${stderr}`,
      );
    }
    // Helpers of the session (accessibility registry) may take a moment to notice the end.
    let left = taggedProcesses(this.tag);
    const until = Date.now() + 5000;
    while (left.length && Date.now() < until) {
      await delay(100);
      left = taggedProcesses(this.tag);
    }
    const report: ExitReport = {
      ...result,
      leftovers: left.map((p) => `${p.pid} ${p.comm}`),
      stderr: this.stderrChunks.join(""),
    };
    await this.dispose();
    return report;
  }

  /** Ends everything this run started (safe to call more than once). */
  async dispose(): Promise<void> {
    if (this.disposed) return;
    this.disposed = true;
    this.atspiProc?.stdin?.end();
    this.atspiProc?.kill("SIGTERM");
    if (this.session.exitCode === null && this.session.signalCode === null)
      this.session.kill("SIGTERM");
    await Promise.race([this.exited, delay(3000)]);
    for (const p of taggedProcesses(this.tag)) {
      try {
        process.kill(p.pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    await this.display.stop();
  }
}

/** A call in the page that was rejected; message is the page's error text. */
export class PageError extends Error {}

export function launchApp(opts: LaunchOptions = {}): Promise<App> {
  return App.launch(opts);
}
