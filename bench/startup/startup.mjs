#!/usr/bin/env node
// Start-up benchmark of the real program (the test host: same shell, page and
// commands as the shipped executable). Each run starts it under Xvfb and
// dbus-run-session and measures
//   - time from exec until the page's script has run (READY less the time the
//     page's own timeline puts between DOMContentLoaded and the load event),
//   - time from exec until the page has finished loading ("READY"),
//   - peak memory of the program's whole process tree (the host and every
//     WebKit process under it; processes, not threads), as PSS and RSS,
//   - started with a document: where the time until its first page is drawn
//     goes (the page's own timeline and marks) and the PSS of each process
//     3 s after the page is shown, with the canvases' pixel bytes,
// then closes the window as a window manager would and checks the exit.
// Cases: no file, a generated 1-page document and, when VELLORIA_CORPUS (or
// ../shared/corpus) holds them, the 14-page and 206-page corpus documents.
// Evince, when installed, is started with the same documents for comparison.
// Usage: node bench/startup/startup.mjs [BUILD_DIR] [RUNS]
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] ?? "build/default");
const runs = Number(process.argv[3] ?? process.env.RUNS ?? 3);
const host = resolve(build, "src/velloria-test-host");
const SETTLE_MS = 3000; // memory is read this long after the page is shown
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

/** PSS in kB of each process of the tree, by command name. */
function memoryByProcess(root) {
  const by = {};
  for (const pid of descendantsOf(root, parentMap())) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      // By the executable's path: comm is cut to 15 characters, and bwrap
      // runs with the name of what it starts in its arguments.
      const exe = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
      const name = /velloria[^/]*$/.test(exe)
        ? "host"
        : /\/WebKitWebProcess$/.test(exe)
          ? "web"
          : /\/WebKitNetworkProcess$/.test(exe)
            ? "network"
            : "others";
      by[name] = (by[name] ?? 0) + Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // exited between listing and reading
    }
  }
  return by;
}

// What the page's own timeline says, in ms since its navigation started, once
// the first page of the document is drawn (or at once when no document was
// given). Its time origin is not on the bench's clock (it ran seconds ahead
// here), and the answer comes late while the page is busy drawing, so the
// timeline is placed by READY, which the host prints when WebKit reports the
// load finished: the page's load event end is taken as that moment.
const PAGE_QUESTION =
  "const want = WITH_FILE; " +
  "for (let i = 0; want && i < 1500 && !performance.getEntriesByName('velloria:first-page').length; i++) " +
  "await new Promise((ok) => setTimeout(ok, 20)); " +
  "const n = performance.getEntriesByType('navigation')[0]; " +
  "const mark = (m) => performance.getEntriesByName('velloria:' + m)[0]?.startTime ?? null; " +
  "const canvases = [...document.querySelectorAll('canvas')]; " +
  "return { now: performance.now(), responseEnd: n.responseEnd, interactive: n.domInteractive, " +
  "dcl: n.domContentLoadedEventEnd, load: n.loadEventEnd, worker: mark('worker-ready'), " +
  "bytes: mark('bytes'), loaded: mark('loaded'), first: mark('first-page'), " +
  "canvasCount: canvases.length, canvasBytes: canvases.reduce((t, c) => t + c.width * c.height * 4, 0) };";

async function oneRun(display, file) {
  const env = { ...process.env, DISPLAY: display, GDK_BACKEND: "x11" };
  delete env.WAYLAND_DISPLAY;
  env.XDG_STATE_HOME = mkdtempSync(join(tmpdir(), "velloria-startup-"));
  const started = Date.now();
  const session = spawn("dbus-run-session", ["--", host, ...(file ? [file] : [])], {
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
  let peak = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      if (!hostPid) {
        for (const [pid, ppid] of parentMap())
          if (ppid === session.pid && commandOf(pid).startsWith("velloria-test")) hostPid = pid;
      }
      if (hostPid) peak = Math.max(peak, treeMemory(hostPid).pss);
      await sleep(SAMPLE_MS);
    }
  })();

  let line;
  do line = await nextLine();
  while (line !== "READY");
  const ready = Date.now();
  session.stdin.write(PAGE_QUESTION.replace("WITH_FILE", file ? "true" : "false") + "\n");
  let answer;
  do answer = await nextLine();
  while (!answer.startsWith("{"));
  const page = JSON.parse(answer).value;

  await sleep(SETTLE_MS);
  const processes = memoryByProcess(hostPid);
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

  const origin = ready - page.load;
  const at = (t) => (t == null ? null : (origin + t - started) / 1000);
  return {
    navigation: (origin - started) / 1000,
    html: at(page.responseEnd),
    interactive: at(page.interactive),
    scriptRan: at(page.dcl),
    loaded: at(page.load),
    ready: (ready - started) / 1000,
    worker: at(page.worker),
    bytes: at(page.bytes),
    pdfLoaded: at(page.loaded),
    first: file ? at(page.first) : null,
    host: (processes.host ?? 0) / 1024,
    web: (processes.web ?? 0) / 1024,
    network: (processes.network ?? 0) / 1024,
    others: (processes.others ?? 0) / 1024,
    total: Object.values(processes).reduce((t, v) => t + v, 0) / 1024,
    peak: peak / 1024,
    canvases: page.canvasCount,
    canvasMB: page.canvasBytes / 1024 / 1024,
    exit: code,
  };
}

/** Evince started with the file: seconds until its window shows the document's
 * title (it names the window after the document once loaded), PSS 3 s later. */
async function evinceRun(display, file) {
  const env = { ...process.env, DISPLAY: display, GDK_BACKEND: "x11" };
  delete env.WAYLAND_DISPLAY;
  const started = Date.now();
  const session = spawn("dbus-run-session", ["--", "evince", ...(file ? [file] : [])], {
    env,
    stdio: "ignore",
  });
  const exited = new Promise((ok) => session.on("exit", ok));
  let shown = null;
  let root = 0;
  for (let i = 0; i < 600 && !shown; i++) {
    await sleep(10);
    if (!root)
      for (const [pid, ppid] of parentMap())
        if (ppid === session.pid && commandOf(pid) === "evince") root = pid;
    if (!root) continue;
    try {
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(root)], {
        env,
      })
        .toString()
        .split(/\s+/)
        .filter(Boolean);
      for (const id of ids) {
        const title = execFileSync("xdotool", ["getwindowname", id], { env }).toString();
        if (!file || !/^Evince|^Document Viewer/.test(title.trim())) shown = Date.now();
      }
    } catch {
      // no window yet
    }
  }
  await sleep(SETTLE_MS);
  const total = root ? treeMemory(root).pss / 1024 : 0;
  session.kill("SIGTERM");
  if (root) process.kill(root, "SIGTERM");
  await exited;
  return { first: shown ? (shown - started) / 1000 : NaN, total };
}

const median = (values) => {
  const sorted = values.filter((v) => v != null && !Number.isNaN(v)).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function onePageDocument() {
  const { PDFDocument, StandardFonts } = await import("pdf-lib");
  const doc = await PDFDocument.create();
  const pageOne = doc.addPage([612, 792]);
  const font = await doc.embedFont(StandardFonts.Helvetica);
  pageOne.drawText("Name: ____________________   Date: __________", {
    x: 72,
    y: 700,
    size: 12,
    font,
  });
  const path = join(mkdtempSync(join(tmpdir(), "velloria-startup-doc-")), "one-page.pdf");
  writeFileSync(path, await doc.save());
  return path;
}

const corpus = process.env.VELLORIA_CORPUS ?? resolve(here, "../../../shared/corpus");
const cases = [
  ["no file", null],
  ["1 page (generated)", await onePageDocument()],
  ["14 pages (tracemonkey)", join(corpus, "tracemonkey.pdf")],
  ["206 pages (IRS i1040)", join(corpus, "large_206p_linearized_objstm_irs_i1040.pdf")],
].filter(([label, file]) => {
  // CASES="14|206" keeps the cases whose label matches.
  if (process.env.CASES && !new RegExp(process.env.CASES).test(label)) return false;
  if (file && !existsSync(file)) console.log(`${label}: ${file} is not there, case skipped`);
  return !file || existsSync(file);
});
let evince = false;
try {
  execFileSync("sh", ["-c", "command -v evince"], { stdio: "ignore" });
  evince = true;
} catch {
  console.log("Evince is not installed: Velloria is measured alone.");
}

const ROWS = [
  ["exec -> navigation start (host + web process)", "navigation"],
  ["exec -> page HTML received", "html"],
  ["exec -> DOM interactive", "interactive"],
  ["exec -> page script ran (DOMContentLoaded end)", "scriptRan"],
  ["exec -> page load event end (READY on stdout)", "loaded"],
  ["exec -> pdf.js worker answered (once started)", "worker"],
  ["exec -> document bytes in the page", "bytes"],
  ["exec -> pdf.js has the document", "pdfLoaded"],
  ["exec -> first page drawn", "first"],
  ["PSS host (MB, 3 s after shown)", "host"],
  ["PSS WebKitWebProcess (MB)", "web"],
  ["PSS WebKitNetworkProcess (MB)", "network"],
  ["PSS others: bwrap, xdg-dbus-proxy (MB)", "others"],
  ["PSS process tree (MB)", "total"],
  ["peak PSS process tree (MB)", "peak"],
  ["canvases in the page", "canvases"],
  ["canvas pixels (MB, width*height*4)", "canvasMB"],
];

const xvfb = await startXvfb();
const results = [];
const evinceResults = [];
try {
  for (const [, file] of cases) {
    const mine = [];
    const theirs = [];
    for (let i = 0; i < runs; i++) {
      mine.push(await oneRun(xvfb.display, file));
      if (evince) theirs.push(await evinceRun(xvfb.display, file));
    }
    results.push(mine);
    evinceResults.push(theirs);
  }
} finally {
  xvfb.stop();
}

const fmt = (v) => (v == null || Number.isNaN(v) ? "-" : v.toFixed(v >= 100 ? 0 : 2)).padStart(8);
console.log(`velloria start-up, median of ${runs} runs per case (${host})`);
console.log(
  `| ${"measure".padEnd(48)} | ${cases.map(([l]) => l.slice(0, 22).padStart(22)).join(" | ")} |`,
);
console.log(`|${"-".repeat(50)}|${cases.map(() => "-".repeat(24)).join("|")}|`);
for (const [label, key] of ROWS) {
  const cells = results.map((runsOfCase) => {
    const values = runsOfCase.map((r) => r[key]);
    const known = values.filter((v) => v != null);
    if (!known.length) return "-".padStart(22);
    const range = `${fmt(Math.min(...known)).trim()}–${fmt(Math.max(...known)).trim()}`;
    return `${fmt(median(values)).trim()} (${range})`.padStart(22);
  });
  console.log(`| ${label.padEnd(48)} | ${cells.join(" | ")} |`);
}
if (evince) {
  for (const [label, key] of [
    ["Evince: exec -> window with the document (s)", "first"],
    ["Evince: PSS process tree (MB)", "total"],
  ]) {
    const cells = evinceResults.map((r) =>
      fmt(median(r.map((x) => x[key])))
        .trim()
        .padStart(22),
    );
    console.log(`| ${label.padEnd(48)} | ${cells.join(" | ")} |`);
  }
}
const bad = results.flat().filter((r) => r.exit !== 0);
if (bad.length) {
  console.log(`${bad.length} run(s) did not exit with status 0 after the window closed`);
  process.exitCode = 1;
}
