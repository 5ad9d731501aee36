// The X side of a run: a private Xvfb display, and the program's windows,
// keys, pointer and screen as a user meets them there (xdotool and
// ImageMagick's import).
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { PYTHON, artifactsDir, here } from "./environment";
import { LineReader, delay, poll, run, type RunResult } from "./process";
import { readScreenshot, type Shot } from "./screenshot";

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

/** A program's desktop reached through X: its windows, keys, pointer and screenshots.
 * App builds on this; it fills in the main window and the session bus once they exist. */
export class DesktopSession {
  /** The program's main window (an X window id). */
  window = "";
  /** The program's D-Bus session, where its accessibility bus is announced. */
  busAddress = "";

  constructor(readonly display: Display) {}

  /** Environment for our own helpers (xdotool, import, atspi_tool) on this display. */
  get env(): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: this.display.name };
    delete env.WAYLAND_DISPLAY;
    if (this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    return env;
  }

  xdo(...args: string[]): Promise<RunResult> {
    return run("/usr/bin/xdotool", args, { env: this.env, timeoutMs: 20_000 });
  }

  /** Visible windows whose name matches the regular expression. */
  /** The shown windows whose name matches `nameRe`, leaving out those wholly off the
   * screen: GTK keeps such a helper window (named after the program) mapped at
   * -99,-99 once a drop has been taken, and no user ever sees it. */
  async findWindows(nameRe: string): Promise<string[]> {
    const r = await this.xdo("search", "--onlyvisible", "--name", nameRe);
    const ids = r.stdout.split("\n").filter(Boolean);
    const shown = await Promise.all(
      ids.map(async (id) => {
        const g = await this.windowGeometry(id).catch(() => null);
        return !g || (g.x + g.width > 0 && g.y + g.height > 0);
      }),
    );
    return ids.filter((_, i) => shown[i]);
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

  /** Types `text`, `delayMs` between keys (xdotool maps a letter outside the
   * keyboard's layout onto a spare key for each press; slower is surer). */
  async type(text: string, delayMs = 15): Promise<void> {
    await this.xdo("type", "--clearmodifiers", "--delay", String(delayMs), text);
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

  /** Screenshot of the whole display, saved as build/desktop-artifacts/<name>.png. */
  async screenshot(name: string): Promise<Shot> {
    mkdirSync(artifactsDir, { recursive: true });
    const path = join(artifactsDir, `${name}.png`);
    await run("/usr/bin/import", ["-window", "root", path], { env: this.env, timeoutMs: 30_000 });
    return readScreenshot(path);
  }

  /** Drags a file from a file-manager-like window onto screen point x, y and drops it. */
  dropFile(path: string, x: number, y: number, timeoutMs = 20_000): Promise<string> {
    return this.dropOffer([path], x, y, timeoutMs);
  }

  /** Drags what drag_source.py offers for `sourceArgs` (a path, `--uri URI`,
   * `--text TEXT`) onto screen point x, y and drops it; returns its "DROPPED" line. */
  async dropOffer(sourceArgs: string[], x: number, y: number, timeoutMs = 20_000): Promise<string> {
    const source = spawn(PYTHON, [join(here, "drag_source.py"), ...sourceArgs], {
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

  /** Runs `use` while another program offers `text` on the clipboard (as
   * after a user copied it there; with `html`, as markup beside it), then
   * ends that program. */
  async withClipboard<T>(
    text: string,
    use: () => Promise<T>,
    timeoutMs = 20_000,
    html?: string,
  ): Promise<T> {
    const args = [join(here, "clipboard_source.py"), ...(html === undefined ? [] : ["--html"])];
    const source = spawn(PYTHON, args, { env: this.env, stdio: ["pipe", "pipe", "pipe"] });
    source.stderr!.resume();
    source.stdin!.end(html === undefined ? text : `${html}\0${text}`, "utf8");
    const lines = new LineReader(source.stdout!);
    try {
      const ready = await lines.next(timeoutMs);
      if (ready.trim() !== "READY") throw new Error(`clipboard source said: ${ready}`);
      return await use();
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
}
