#!/usr/bin/env node
// Start-up benchmark of the real program (the test host: same shell, page and
// commands as the shipped executable). Each run starts it under Xvfb and
// dbus-run-session and measures
//   - time from exec until the page's script has run (READY less the time the
//     page's own timeline puts between DOMContentLoaded and the load event),
//   - time from exec until the page has finished loading ("READY"),
//   - peak memory of the program's whole process tree (the host and every
//     WebKit process under it; processes, not threads), as PSS and RSS,
// then closes the window as a window manager would and checks the exit.
// Usage: node bench/startup/startup.mjs [BUILD_DIR] [RUNS]
import { spawn, execFileSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] ?? "build/default");
const runs = Number(process.argv[3] ?? process.env.RUNS ?? 7);
const host = resolve(build, "src/velloria-test-host");
const SETTLE_MS = 1500; // keep sampling memory this long after READY
const SAMPLE_MS = 50;

if (!existsSync(host)) {
  console.error(`No test host at ${host}: run "make host" first`);
  process.exit(1);
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

/** Starts Xvfb on a free display; resolves with {display, stop}. */
function startXvfb() {
  return new Promise((ok, fail) => {
    const xvfb = spawn(
      "Xvfb",
      ["-displayfd", "3", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"],
      {
        stdio: ["ignore", "ignore", "ignore", "pipe"],
      },
    );
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) ok({ display: `:${text.trim()}`, stop: () => xvfb.kill() });
    });
    xvfb.on("exit", () => fail(new Error("Xvfb ended before it was ready")));
  });
}

/** ppid of every process, from /proc. */
function parentMap() {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), Number(fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  return parents;
}

function descendantsOf(root, parents) {
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  }
  return tree;
}

function commandOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

/** {pss, rss} in kB summed over the processes (not threads) of the tree. */
function treeMemory(root) {
  let pss = 0;
  let rss = 0;
  for (const pid of descendantsOf(root, parentMap())) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // exited between listing and reading
    }
  }
  return { pss, rss };
}

async function oneRun(display) {
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const started = Date.now();
  const session = spawn("dbus-run-session", ["--", host], {
    env,
    stdio: ["pipe", "pipe", "ignore"],
  });
  const lines = createInterface({ input: session.stdout });
  const queue = [];
  let waiting = null;
  lines.on("line", (line) => {
    if (waiting) {
      const deliver = waiting;
      waiting = null;
      deliver(line);
    } else {
      queue.push(line);
    }
  });
  const nextLine = () =>
    queue.length ? Promise.resolve(queue.shift()) : new Promise((ok) => (waiting = ok));
  const exited = new Promise((ok) => session.on("exit", (code) => ok(code)));

  // The host is the child of dbus-run-session named like the test host.
  let hostPid = 0;
  let peak = { pss: 0, rss: 0 };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      if (!hostPid) {
        const parents = parentMap();
        for (const [pid, ppid] of parents)
          if (ppid === session.pid && commandOf(pid).startsWith("velloria-test")) hostPid = pid;
      }
      if (hostPid) {
        const now = treeMemory(hostPid);
        peak = { pss: Math.max(peak.pss, now.pss), rss: Math.max(peak.rss, now.rss) };
      }
      await sleep(SAMPLE_MS);
    }
  })();

  let line;
  do line = await nextLine();
  while (line !== "READY");
  const ready = Date.now();
  session.stdin.write(
    'const n = performance.getEntriesByType("navigation")[0]; ' +
      "return n.loadEventEnd - n.domContentLoadedEventStart;\n",
  );
  let answer;
  do answer = await nextLine();
  while (!answer.startsWith("{"));
  // The page's clock is not the benchmark's (another process): only durations
  // on its own timeline are used. The script has run by DOMContentLoaded.
  const scriptRan = ready - Math.max(0, JSON.parse(answer).value);

  await sleep(SETTLE_MS);
  sampling = false;
  await sampler;

  const windows = execFileSync("xdotool", ["search", "--pid", String(hostPid)], { env })
    .toString()
    .split(/\s+/)
    .filter(Boolean);
  for (const id of windows)
    execFileSync("python3", [resolve(here, "close-window.py"), id], { env });
  const timer = setTimeout(() => session.kill("SIGKILL"), 10_000);
  const code = await exited;
  clearTimeout(timer);
  return {
    toScript: scriptRan - started,
    toReady: ready - started,
    pss: peak.pss / 1024,
    rss: peak.rss / 1024,
    exit: code,
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const xvfb = await startXvfb();
const results = [];
try {
  for (let i = 0; i < runs; i++) results.push(await oneRun(xvfb.display));
} finally {
  xvfb.stop();
}

const row = (label, values, unit, digits) =>
  `| ${label.padEnd(38)} | ${median(values).toFixed(digits).padStart(8)} | ` +
  `${Math.min(...values)
    .toFixed(digits)
    .padStart(8)} | ${Math.max(...values)
    .toFixed(digits)
    .padStart(8)} | ${unit.padEnd(4)} |`;
console.log(`velloria start-up, ${runs} runs (${host})`);
console.log(`| ${"measure".padEnd(38)} |   median |      min |      max | unit |`);
console.log(`|${"-".repeat(40)}|----------|----------|----------|------|`);
console.log(
  row(
    "exec -> page script ran",
    results.map((r) => r.toScript / 1000),
    "s",
    3,
  ),
);
console.log(
  row(
    "exec -> page loaded (READY)",
    results.map((r) => r.toReady / 1000),
    "s",
    3,
  ),
);
console.log(
  row(
    "peak PSS, whole process tree",
    results.map((r) => r.pss),
    "MB",
    1,
  ),
);
console.log(
  row(
    "peak RSS, whole process tree",
    results.map((r) => r.rss),
    "MB",
    1,
  ),
);
const bad = results.filter((r) => r.exit !== 0);
if (bad.length) {
  console.log(`${bad.length} run(s) did not exit with status 0 after the window closed`);
  process.exitCode = 1;
}
