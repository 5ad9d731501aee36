// One text item saved into the 206-page IRS instructions and into a one-page
// document, side by side in one run, as an incremental update (the page's
// compose + section, then the host's append: original + section, the result
// read back with qpdf) and as today's full rewrite (pdf-lib's save). Under
// Node; the dialog's time is not included; the update's phases as the page
// measures them ("load" reads the original). Peak memory: the process's
// resident size sampled every 5 ms while a save runs, against before it.
//   VELLORIA_CORPUS=/work/shared/corpus npx vitest run --config bench/save/vitest.config.ts bench/save/update.bench.ts
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { it } from "vitest";
import { composeDocument, composeUpdate } from "../../page/src/output/compose";
import type { TextSnapshot } from "../../page/src/output/model/snapshot";
import { makeTextPdf } from "../../tests/page/fixtures";
import { updateBaseOf } from "../../tests/support/updateBase";

const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(__dirname, "../../../shared/corpus");
const LARGE = join(CORPUS, "large_206p_linearized_objstm_irs_i1040.pdf");
const RUNS = 3;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

const item: TextSnapshot = {
  type: "text",
  pageIndex: 0,
  left: 300,
  top: 40,
  fontPt: 16,
  color: "#000000",
  text: "Benchmark",
};

/** Runs `fn` and gives its time (ms) and the highest resident size over the
 * size before it (MB). */
async function measured(fn: () => Promise<unknown>): Promise<{ ms: number; peakMB: number }> {
  global.gc?.();
  const before = process.memoryUsage().rss;
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 5);
  const t = performance.now();
  await fn();
  const ms = performance.now() - t;
  clearInterval(sampler);
  peak = Math.max(peak, process.memoryUsage().rss);
  return { ms, peakMB: (peak - before) / 2 ** 20 };
}

it("times one text item as an update and as a full rewrite, 206 pages against 1", async () => {
  if (!existsSync(LARGE)) {
    console.warn(`skipped: ${LARGE} is not there`);
    return;
  }
  const dir = mkdtempSync(join(tmpdir(), "velloria-bench-update-"));
  try {
    const docs = [
      { name: "1 page", bytes: await makeTextPdf(1), pages: 1 },
      { name: "206 pages (IRS)", bytes: new Uint8Array(readFileSync(LARGE)), pages: 206 },
    ];
    const rows: string[] = [];
    const updateTimes: number[] = [];
    for (const doc of docs) {
      const base = updateBaseOf(doc.bytes);
      const update: number[] = [];
      const append: number[] = [];
      const full: number[] = [];
      let peakUpdate = 0;
      let peakFull = 0;
      let sectionKB = 0;
      const phases = new Map<string, number[]>();
      for (let run = 0; run < RUNS; run++) {
        let section: Uint8Array = new Uint8Array();
        performance.clearMeasures();
        const u = await measured(async () => {
          section = await composeUpdate(doc.bytes, [item], doc.pages, base);
        });
        for (const m of performance.getEntriesByType("measure")) {
          if (!m.name.startsWith("velloria-save:")) continue;
          const name = m.name.slice("velloria-save:".length);
          phases.set(name, [...(phases.get(name) ?? []), m.duration]);
        }
        update.push(u.ms);
        peakUpdate = Math.max(peakUpdate, u.peakMB);
        sectionKB = section.length / 1024;
        // The host's share: write original + section, qpdf reads it back.
        const t = performance.now();
        const out = join(dir, "out.pdf");
        writeFileSync(out, Buffer.concat([doc.bytes, section]));
        spawnSync("qpdf", ["--show-npages", out]);
        append.push(performance.now() - t);
        const f = await measured(() => composeDocument(doc.bytes, [item], doc.pages));
        full.push(f.ms);
        peakFull = Math.max(peakFull, f.peakMB);
      }
      updateTimes.push(median(update) + median(append));
      rows.push(
        `${doc.name.padEnd(16)} update ${median(update).toFixed(0).padStart(6)} ms + append ${median(append).toFixed(0).padStart(4)} ms` +
          ` (section ${sectionKB.toFixed(1)} KB, peak +${peakUpdate.toFixed(0)} MB)` +
          ` | full rewrite ${median(full).toFixed(0).padStart(6)} ms (peak +${peakFull.toFixed(0)} MB)`,
        `${"".padEnd(16)} update by phase: ` +
          [...phases].map(([name, ms]) => `${name} ${median(ms).toFixed(0)}`).join(", "),
      );
    }
    rows.push(`206 pages / 1 page, update: ${(updateTimes[1]! / updateTimes[0]!).toFixed(1)}×`);
    console.log(rows.join("\n"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
