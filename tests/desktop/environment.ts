// Where the desktop tests find the program under test and their tools, and
// whether they can run on this machine at all.
import { existsSync, readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const here = fileURLToPath(new URL(".", import.meta.url));
export const repoRoot = resolve(here, "../..");
export const artifactsDir = join(repoRoot, "build", "desktop-artifacts");
/** Debian's own Python: the one with python3-gi for atspi_tool.py and drag_source.py. */
export const PYTHON = "/usr/bin/python3";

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

const TOOLS = [
  "/usr/bin/Xvfb",
  "/usr/bin/xdotool",
  "/usr/bin/dbus-run-session",
  PYTHON,
  "/usr/libexec/at-spi-bus-launcher",
  "/usr/bin/import",
];

/** Why the desktop tests cannot run here, or null when they can. */
export function desktopSkipReason(opts: { testHost?: boolean } = {}): string | null {
  for (const tool of TOOLS) {
    if (!existsSync(tool)) return `${tool} is missing (run scripts/install-deps.sh)`;
  }
  if (opts.testHost) {
    if (!testHostExe()) return `no velloria-test-host under ${buildDir()} (run make host)`;
  } else if (!existsSync(shippedExe())) {
    return `${shippedExe()} is missing (run make host)`;
  }
  return null;
}
