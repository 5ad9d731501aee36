// The pure part of undo, redo and the recovery journal, under Node: what each
// costs the page's thread before the page applies it to the DOM.
//   npx vitest run --config bench/history/vitest.config.ts
// A frame is 16 ms; writing the journal of 50 texts may take 5 ms of the thread.
// Figures from a shared or loaded machine are indicative only.
import { performance } from "node:perf_hooks";
import { it } from "vitest";
import { effectOf, History, type Step } from "../../page/src/core/history";
import type { ItemRecord, TextRecord } from "../../page/src/core/itemRecord";
import {
  buildJournal,
  parseJournal,
  serializeJournal,
} from "../../page/src/recovery/model/journal";
import { createJournalKey, seal } from "../../page/src/recovery/model/journalCrypto";
import { utf8Encode } from "../../page/src/core/encoding";

const STEPS = 1000;
// The page writes the journal at most once a second; back-to-back writes would
// measure the collector catching up with the benchmark instead.
const JOURNAL_RUNS = 200;
const JOURNAL_GAP_MS = 5;

const quantile = (xs: number[], q: number) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))]!;
const us = (ms: number) => `${(ms * 1000).toFixed(0).padStart(8)}`;

/** Wall time of each run, ms: on a shared machine its tail includes waiting
 * for a core and the collector's pauses. */
class Timer {
  wall: number[] = [];
  private w0 = 0;
  start(): void {
    this.w0 = performance.now();
  }
  stop(): void {
    this.wall.push(performance.now() - this.w0);
  }
  row(name: string): string {
    return `${name.padEnd(34)}${[0.5, 0.99, 1].map((q) => us(quantile(this.wall, q))).join("")}`;
  }
}
const HEAD = `${"wall time, µs".padEnd(34)}${["median", "p99", "max"].map((h) => h.padStart(8)).join("")}`;
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const textItem = (id: number): TextRecord => ({
  id,
  pageIndex: id % 7,
  box: { left: 40 + (id % 30) * 20, top: 60 + id * 11.5, width: 180, height: 42 },
  type: "text",
  text: `Line one of item ${id}\nJane Q. Example, 14 Elm Street, Springfield`,
  fontPt: 14,
  color: "#1a2b3c",
});

/** A mixed session: adds, moves, text sessions, sizes, colours, resizes, deletes. */
function mixedSteps(n: number): Step[] {
  const steps: Step[] = [];
  for (let k = 0; k < n; k++) {
    const id = 1 + (k % 40);
    const item: ItemRecord =
      k % 10 === 7
        ? {
            id,
            pageIndex: 0,
            box: { left: 10, top: 10, width: 200, height: 150 },
            type: "image",
            pictureKey: "a".repeat(64),
            isPng: true,
          }
        : textItem(id);
    const kinds: Step[] = [
      { kind: "add", item, index: k % 40 },
      { kind: "move", id, before: { left: k, top: k }, after: { left: k + 5, top: k + 3 } },
      { kind: "text", id, before: `before ${k}`, after: `after ${k}` },
      { kind: "fontSize", id, before: 14, after: 18 },
      { kind: "color", id, before: "#000000", after: "#ff0000" },
      {
        kind: "resize",
        id,
        before: { left: 1, top: 2, width: 100, height: 75 },
        after: { left: 1, top: 2, width: 120, height: 90 },
      },
      { kind: "delete", item, index: k % 40 },
    ];
    steps.push(kinds[k % kinds.length]!);
  }
  return steps;
}

it("times undo, redo and the journal", async () => {
  const steps = mixedSteps(STEPS * 2);
  const history = new History({ limit: STEPS });
  // Recording twice the limit also times dropping the oldest step.
  const recording = new Timer();
  for (const step of steps) {
    recording.start();
    history.record(step);
    recording.stop();
  }

  const undoing = new Timer();
  for (let k = 0; k < STEPS; k++) {
    undoing.start();
    const step = history.undo();
    if (step) effectOf(step, "undo");
    undoing.stop();
    if (!step) throw new Error(`undo ${k + 1} found nothing`);
  }
  const redoing = new Timer();
  for (let k = 0; k < STEPS; k++) {
    redoing.start();
    const step = history.redo();
    if (step) effectOf(step, "redo");
    redoing.stop();
    if (!step) throw new Error(`redo ${k + 1} found nothing`);
  }

  // 50 text items in creation order, on seven pages.
  const items = Array.from({ length: 50 }, (_, k) => textItem(k + 1));
  const source = {
    path: "/home/user/forms/application.pdf",
    size: 1_234_567,
    sha256: "b".repeat(64),
  };
  const writing = new Timer();
  const reading = new Timer();
  let text = "";
  for (let k = 0; k < JOURNAL_RUNS; k++) {
    writing.start();
    text = serializeJournal(buildJournal(source, items, new Date()));
    const bytes = utf8Encode(text);
    writing.stop();
    if (bytes.length === 0) throw new Error("empty journal");
    reading.start();
    const read = parseJournal(text);
    reading.stop();
    if (!read.ok) throw new Error("the journal does not read back");
    await pause(JOURNAL_GAP_MS);
  }

  const key = await createJournalKey("benchmark password");
  const plain = utf8Encode(text);
  const sealing = new Timer();
  for (let k = 0; k < 50; k++) {
    sealing.start();
    await seal(key, plain);
    sealing.stop();
  }
  const d0 = performance.now();
  await createJournalKey("benchmark password");
  const derive = performance.now() - d0;

  console.log(
    [
      "",
      `history and journal benchmark (Node ${process.version})`,
      HEAD,
      recording.row(`record, ${STEPS * 2} steps into ${STEPS}`),
      undoing.row(`undo step, ${STEPS} in a row`),
      redoing.row(`redo step, ${STEPS} in a row`),
      writing.row("journal of 50 texts: build+JSON"),
      reading.row("journal of 50 texts: read"),
      sealing.row("journal of 50 texts: seal"),
      `journal size: ${plain.length} bytes; key derivation (once per document): ${derive.toFixed(0)} ms`,
    ].join("\n"),
  );
});
