// What both opening benchmarks share: memory of a process tree, a peak
// sampler, one opening measured from the page's marks, `mutool draw` as the
// reference, and the figures' table.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitInPage } from "../../tests/desktop/actions";
import { delay } from "../../tests/desktop/process";
import { type PageTree, makeTextPdf } from "../../tests/page/fixtures";

/** The documents opened: alike text pages, so only the count differs, in the
 * flat page tree pdf-lib writes; and the largest once more with its pages
 * grouped in a balanced tree, as Acrobat and pdfTeX write them (pdf.js reads
 * every kid of the root before it gives out page 1). */
export const CASES: { pages: number; tree: PageTree }[] = [
  { pages: 1, tree: "flat" },
  { pages: 100, tree: "flat" },
  { pages: 500, tree: "flat" },
  { pages: 500, tree: "balanced" },
];
/** Runs timed without reading memory: reading a process's memory map holds
 * up the process, so the memory run is a separate one. */
export const RUNS = Number(process.env.VELLORIA_BENCH_RUNS ?? 3);
/** How long the view stands still before the settled memory is read. */
export const SETTLE_MS = 5000;
/** Steps of the scroll from the first page to the last. */
export const SCROLL_STEPS = 20;

export const median = (xs: number[]) =>
  xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]! : NaN;

/** Every process below `root`, by /proc's parent links. */
export function descendants(root: number): number[] {
  const parent = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parent.set(Number(entry), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const found: number[] = [];
  const walk = (pid: number) => {
    for (const [child, p] of parent) if (p === pid) (found.push(child), walk(child));
  };
  walk(root);
  return found;
}

/** A process's short name (as `ps` shows it), or "" when it is gone. */
export function commandName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

/** Proportional set size of the processes, in MB: shared pages are counted
 * once across them. */
export function pss(pids: readonly number[]): number {
  let kb = 0;
  for (const pid of pids) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

/** Samples `read` every 20 ms (when `on`) until stopped; gives the peak. */
export function sampler(read: () => number, on = true) {
  let peak = read();
  const timer = setInterval(() => on && (peak = Math.max(peak, read())), 20);
  return {
    stop() {
      clearInterval(timer);
      return Math.max(peak, read());
    },
  };
}

/** One opening's figures; memory is NaN in the timed runs. */
export interface Run {
  loaded: number;
  firstPage: number;
  laidOut: number;
  idleMB: number;
  openPeakMB: number;
  scrollPeakMB: number;
  /** Memory once the view has stood still for SETTLE_MS after the scroll. */
  settledMB: number;
  liveCanvases: number;
}

/** Reads the page's opening marks: ms from the bytes arriving (a page function body). */
const MARKS_SCRIPT = `
  const at = (name) => performance.getEntriesByName("velloria:" + name)[0].startTime;
  return {
    loaded: at("loaded") - at("bytes"),
    firstPage: at("first-page") - at("bytes"),
    laidOut: at("laid-out") - at("bytes"),
  };`;

/** The page index the scroll shows at `step` (1..SCROLL_STEPS). */
const scrollTarget = (pages: number, step: number) =>
  Math.min(pages - 1, Math.round((step * (pages - 1)) / SCROLL_STEPS));

/** Shows page `index` at the top of the view and waits for its picture (a page function body). */
const scrollScript = (index: number) => `
  const page = document.querySelectorAll("#pages > .page")[${index}];
  page.scrollIntoView({ block: "start" });
  ${waitInPage(`page.getAttribute("data-rendered") === "true"`, 30_000)}
  return true;`;

const LIVE_CANVASES_SCRIPT = `
  return [...document.querySelectorAll("#pages canvas")].filter((c) => c.width > 0).length;`;

/** What one opening needs of the engine it runs in. */
export interface Opening {
  /** Opens the document through "Open PDF…" and gives the notice that ends it. */
  open(): Promise<string>;
  /** Runs an async function body in the page and gives its value. */
  run<T>(body: string): Promise<T>;
}

/** Opens one document, then scrolls to its last page in SCROLL_STEPS steps,
 * each waiting for the page it shows. `readMemory` gives memory in MB; it is
 * null in the timed runs, which read none. */
export async function measureOpening(
  pages: number,
  readMemory: (() => number) | null,
  opening: Opening,
): Promise<Run> {
  const memory = readMemory !== null;
  const read = readMemory ?? (() => NaN);
  const idleMB = read();
  const openSampler = sampler(read, memory);
  const notice = await opening.open();
  if (!notice.startsWith("PDF loaded")) throw new Error(notice);
  const openPeakMB = openSampler.stop();
  const marks = await opening.run<Pick<Run, "loaded" | "firstPage" | "laidOut">>(MARKS_SCRIPT);
  const scrollSampler = sampler(read, memory);
  for (let step = 1; step <= SCROLL_STEPS; step++) {
    await opening.run(scrollScript(scrollTarget(pages, step)));
  }
  const scrollPeakMB = scrollSampler.stop();
  let settledMB = NaN;
  if (memory) {
    await delay(SETTLE_MS);
    settledMB = read();
  }
  const liveCanvases = await opening.run<number>(LIVE_CANVASES_SCRIPT);
  return { ...marks, idleMB, openPeakMB, scrollPeakMB, settledMB, liveCanvases };
}

/** `mutool draw` of page 1 at 1000 px wide: wall time and peak RSS. */
export function mutoolFirstPage(file: string, out: string): { ms: number; peakMB: number } {
  const start = process.hrtime.bigint();
  const r = spawnSync(
    "/usr/bin/time",
    ["-f", "%M", "mutool", "draw", "-q", "-w", "1000", "-o", out, file, "1"],
    { encoding: "utf8" },
  );
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(r.stderr);
  const kb = Number(r.stderr.trim().split("\n").at(-1));
  return { ms, peakMB: kb / 1024 };
}

type Mutool = { ms: number; peakMB: number };
/** The runs whose times count: those that did not read memory. */
const timed = (runs: Run[]) => runs.filter((r) => Number.isNaN(r.idleMB));
/** The table's columns: heading and the figure for one size. */
type Column = [string, (runs: Run[], mutool: Mutool[]) => number];
const med = (runs: Run[], f: (r: Run) => number) =>
  median(runs.map(f).filter((x) => !Number.isNaN(x)));
const COLUMNS: Column[] = [
  ["loaded", (r) => med(timed(r), (x) => x.loaded)],
  ["first page", (r) => med(timed(r), (x) => x.firstPage)],
  ["laid out", (r) => med(timed(r), (x) => x.laidOut)],
  ["idle MB", (r) => med(r, (x) => x.idleMB)],
  ["open MB", (r) => med(r, (x) => x.openPeakMB)],
  ["scroll MB", (r) => med(r, (x) => x.scrollPeakMB)],
  ["settled MB", (r) => med(r, (x) => x.settledMB)],
  ["live", (r) => Math.max(...r.map((x) => x.liveCanvases))],
  ["mutool ms", (_r, m) => median(m.map((x) => x.ms))],
  ["mutool MB", (_r, m) => median(m.map((x) => x.peakMB))],
];

/** One row of the table: page count, page tree, input size, the columns' figures. */
export function tableRow(
  pages: number,
  tree: PageTree,
  inputBytes: number,
  runs: Run[],
  mutool: Mutool[],
): string {
  const cells = [
    String(pages).padStart(5),
    tree.padEnd(8),
    String(Math.round(inputBytes / 1024)).padStart(8),
  ];
  for (const [heading, figure] of COLUMNS) {
    cells.push(figure(runs, mutool).toFixed(0).padStart(heading.length));
  }
  return cells.join(" ");
}

/** The table with its heading; `where` says what ran and what memory was read. */
export function table(where: string[], rows: string[]): string {
  return [
    ...where,
    "Times in ms from the file's bytes arriving (median of the timed runs): document",
    "loaded, page 1 drawn, every page laid out. Memory (one more run, sampled every",
    "20 ms): idle before opening, peak while opening, peak while scrolling to the",
    `end, and ${SETTLE_MS / 1000} s after it; live = canvases holding a picture at the end. mutool:`,
    "`mutool draw -w 1000` of page 1, wall time and peak RSS.",
    `Targets: first page at 500 pages within 1.2x of 1 page and <= 500 ms; peaks at most`,
    `the 1-page figure plus the live canvases' budget (10 pages of 1000 px wide).`,
    ["pages", "tree    ", "input KB", ...COLUMNS.map(([h]) => h)].join(" "),
    ...rows,
  ].join("\n");
}

/** Opens one document; `memory` says whether this is the run that reads memory. */
export type Measure = (
  pages: number,
  bytes: Uint8Array,
  file: string,
  memory: boolean,
) => Promise<Run>;

/** Measures every case (RUNS timed runs, then the memory run, each next to
 * `mutool draw`), with the documents written to a scratch folder; gives the
 * table's rows. */
export async function measureCases(measure: Measure): Promise<string[]> {
  const dir = mkdtempSync(join(tmpdir(), "velloria-bench-open-"));
  try {
    const rows: string[] = [];
    for (const { pages, tree } of CASES) {
      const bytes = await makeTextPdf(pages, undefined, tree);
      const file = join(dir, `doc-${pages}-${tree}.pdf`);
      writeFileSync(file, bytes);
      const runs: Run[] = [];
      const mutool: Mutool[] = [];
      for (let k = 0; k <= RUNS; k++) {
        runs.push(await measure(pages, bytes, file, k === RUNS));
        mutool.push(mutoolFirstPage(file, join(dir, "page1.png")));
      }
      rows.push(tableRow(pages, tree, bytes.length, runs, mutool));
    }
    return rows;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
