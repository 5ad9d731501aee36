// Drives the real program as a user would: a private Xvfb display, a D-Bus
// session with the accessibility bus, the program's accessibility tree through
// atspi_tool.py (also to fill in the native file dialogs), and xdotool for
// keys and pointer.
//
//   const app = await launchApp({ testHost: true });
//   await app.press(button("Open PDF…"));
//   await answerFileDialog(app, "/tmp/x/form.pdf");   // from ./dialogs
//   await app.waitFor({ role: "push button", name: "Save As…", states: ["enabled"] });
//   const shot = await app.screenshot("opened");
//   const result = await app.close();   // { code, leftovers }
//
// Every wait is bounded and waits on a signal of the program (a window, an
// element in the accessibility tree, a line from the test host), never on time.
//
// App is built in layers: display.ts reaches the program through X (windows,
// keys, pointer, screenshots), accessibility.ts through its accessibility tree;
// this file starts the program, talks to the test host's page and ends the run.
import { spawn, type ChildProcess } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { AccessibleSession, button } from "./accessibility";
import { Display } from "./display";
import { here, shippedExe, testHostExe } from "./environment";
import { LineReader, type RunResult, delay, poll, run } from "./process";

/** Services the session bus starts on demand; they end with the bus, not with the program. */
const SESSION_SERVICE = /^(xdg-document-po|xdg-permission-|at-spi|dbus-daemon)/;

export { type Shot } from "./screenshot";
export { type Element, type Match, button, byId } from "./accessibility";
export { Display } from "./display";
export {
  artifactsDir,
  buildDir,
  desktopSkipReason,
  here,
  repoRoot,
  shippedExe,
  testHostExe,
} from "./environment";

export const WINDOW_TITLE = "Velloria — PDF Editor";
const LAUNCHER = join(here, "launch.sh");

export interface LaunchOptions {
  /** Start the test-only executable (enables app.eval). Default: the shipped program. */
  testHost?: boolean;
  /** Another executable to run (must show the same window). */
  exe?: string;
  /** Arguments after the program's name (files to open). */
  args?: string[];
  /** More environment for the program (e.g. XDG_DATA_HOME for its recent files, another HOME,
   * its own XDG_STATE_HOME). */
  env?: Record<string, string>;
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

export class App extends AccessibleSession {
  readonly stderrChunks: string[] = [];
  private exited: Promise<{ code: number | null; signal: string | null }>;
  private stdout: LineReader;
  private evalQueue: Promise<unknown> = Promise.resolve();
  private disposed = false;

  private constructor(
    display: Display,
    readonly session: ChildProcess,
    readonly tag: string,
    readonly testHost: boolean,
    readonly exe: string,
  ) {
    super(display);
    this.stdout = new LineReader(session.stdout!);
    // A write to a program that has just ended must not crash the test run.
    session.stdin!.on("error", () => {});
    session.stderr!.setEncoding("utf8");
    session.stderr!.on("data", (d: string) => this.stderrChunks.push(d));
    this.exited = new Promise((r) => session.once("exit", (code, signal) => r({ code, signal })));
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
      // Each run keeps its recovery journals apart: work one test leaves unsaved
      // must not be offered back to the next.
      XDG_STATE_HOME: join(stateDir, "state"),
      DISPLAY: display.name,
      GDK_BACKEND: "x11",
      VELLORIA_E2E_RUN: tag,
      ...opts.env,
    };
    for (const name of [
      "WAYLAND_DISPLAY",
      "DBUS_SESSION_BUS_ADDRESS",
      "NO_AT_BRIDGE",
      "AT_SPI_BUS_ADDRESS",
    ])
      delete env[name];
    const session = spawn(
      "/usr/bin/dbus-run-session",
      ["--", LAUNCHER, stateFile, exe, ...(opts.args ?? [])],
      {
        env,
        stdio: ["pipe", "pipe", "pipe"],
      },
    );
    const app = new App(display, session, tag, !!opts.testHost, exe);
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

  // ---- test host: script in the page ----

  /** Runs `body` as the body of an async function in the page (test host only). */
  eval<T = unknown>(body: string, timeoutMs = 30_000): Promise<T> {
    // A body of several lines travels as one line of JSON: the page's content
    // policy allows no code made from text there.
    return this.send<T>(body.includes("\n") ? JSON.stringify({ body }) : body, timeoutMs);
  }

  /** Runs `body` in a script world of its own: the page's DOM, but neither its
   * scripts nor its content policy (test host only). */
  evalIsolated<T = unknown>(body: string, timeoutMs = 30_000): Promise<T> {
    return this.send<T>(JSON.stringify({ body, world: "velloria-test-probe" }), timeoutMs);
  }

  /** Emits host event `name` to the page as the program would (test host only);
   * settles once the event is on its way. */
  emitEvent(name: string, detail: unknown, timeoutMs = 30_000): Promise<void> {
    if (/\s/.test(name) || name === "") throw new Error(`not an event name: "${name}"`);
    return this.send<void>(`#emit ${name} ${JSON.stringify(detail)}`, timeoutMs);
  }

  /** One line to the test host, and its answer. */
  private send<T>(line: string, timeoutMs: number): Promise<T> {
    if (!this.testHost)
      throw new Error(
        "the page can be driven only through the test host (launch with testHost: true)",
      );
    const next = this.evalQueue.then(async () => {
      this.session.stdin!.write(line + "\n");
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

  /** Starts the same program once more on this desktop and session, with
   * `args`, and reports how that second start ended. */
  startAgain(args: string[], timeoutMs = 30_000): Promise<RunResult> {
    return run(this.exe, args, {
      env: { ...this.env, GDK_BACKEND: "x11", VELLORIA_E2E_RUN: this.tag },
      timeoutMs,
    });
  }

  /** The program's next line on standard output (programs other than the test host). */
  nextLine(timeoutMs = 10_000): Promise<string> {
    return this.stdout.next(timeoutMs);
  }

  /** The live processes of this run ("velloria-tmp", "WebKitWebProcess", ...). */
  processes(): { pid: number; comm: string }[] {
    return taggedProcesses(this.tag);
  }

  // ---- ending ----

  /** Closes the window as a window manager would and reports how the program ended. */
  async close(timeoutMs = 20_000): Promise<ExitReport> {
    await this.requestClose();
    return this.waitExit(timeoutMs);
  }

  /** Asks the window to close, as a window manager does, without waiting for
   * the program to end (it may ask first). */
  async requestClose(): Promise<void> {
    await this.atspi({ cmd: "close_window", window: Number(this.window) });
  }

  /** Whether the program is still running. */
  running(): boolean {
    return this.session.exitCode === null && this.session.signalCode === null;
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
    // Helpers of the session (accessibility registry) may take a moment to notice the end;
    // services the session bus started for the file dialogs (the document portal, with its
    // file system to unmount) take longer on a loaded machine. The program's own children
    // get 5 s, the bus's services 20 s.
    let left = taggedProcesses(this.tag);
    const start = Date.now();
    const patience = (list: { comm: string }[]) =>
      list.every((p) => SESSION_SERVICE.test(p.comm)) ? 20_000 : 5000;
    while (left.length && Date.now() - start < patience(left)) {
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
    this.stopAtspi();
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
