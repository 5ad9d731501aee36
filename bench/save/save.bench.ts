// How long saving takes, by phase, for 1-, 100- and 500-page documents with 10
// items (5 two-line texts, 5 pictures): in Chromium through the page's own
// "Save As…" (phases measured by the page), next to the same pdf-lib
// load + draw + save under Node in the same run.
//   npx vitest run --config bench/save/vitest.config.ts
import { closeSync, fsyncSync, mkdtempSync, openSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { drawItems } from "../../page/src/output/compose";
import type { ItemSnapshot } from "../../page/src/output/model/snapshot";
import { makeTextPdf } from "../../tests/page/fixtures";
import { openPage, type PageSession } from "../../tests/page/harness";
import {
  insertImage,
  insertText,
  itemGeometry,
  openLoaded,
  saveThroughUi,
} from "../../tests/page/actions";
import { makePng } from "../../tests/page/pictures";

const SIZES = [1, 100, 500];
const RUNS = 3;
const PICTURE = makePng(200, 150, [30, 160, 220]);

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const ms = (x: number) => x.toFixed(0).padStart(7);

interface Row {
  pages: number;
  inputKB: number;
  outputKB: number;
  page: Record<string, number>;
  json: number;
  disk: number;
  node: { compose: number; serialise: number; bridge: number };
}

let s: PageSession;
let dir: string;
beforeAll(async () => {
  s = await openPage();
  dir = mkdtempSync(join(tmpdir(), "velloria-bench-"));
});
afterAll(async () => {
  await s.close();
  rmSync(dir, { recursive: true, force: true });
});

async function measureSize(pages: number): Promise<Row> {
  const source = await makeTextPdf(pages);
  await openLoaded(s, source, `/bench/doc-${pages}.pdf`);
  for (let k = 0; k < 10; k++) {
    const pageIndex = Math.floor((k * pages) / 10);
    if (k % 2 === 0)
      await insertText(s.page, pageIndex, 60, 60 + 40 * k, [`Item ${k}`, "second line"]);
    else
      await insertImage(s.page, pageIndex, 300, 60 + 40 * k, {
        name: "p.png",
        mimeType: "image/png",
        buffer: PICTURE,
      });
  }

  // In the page, phase by phase.
  const phases: Record<string, number[]> = {};
  let output: Uint8Array = new Uint8Array();
  for (let run = 0; run < RUNS; run++) {
    await s.page.evaluate(() => performance.clearMeasures());
    const path = `/bench/out-${pages}-${run}.pdf`;
    s.host.saveAnswers.push(path);
    const status = await saveThroughUi(s.page);
    if (!status.startsWith("Saved to")) throw new Error(status);
    output = s.host.files.get(path)!;
    s.host.files.delete(path);
    const measures = await s.page.evaluate(() =>
      performance
        .getEntriesByType("measure")
        .filter((m) => m.name.startsWith("velloria-save:"))
        .map((m) => [m.name.slice("velloria-save:".length), m.duration] as const),
    );
    for (const [name, d] of measures) (phases[name] ??= []).push(d);
  }
  // What the bridge adds on top of Array.from: the argument object as JSON.
  const json = await s.page.evaluate(async (n) => {
    const bytes = new Uint8Array(n).map((_, i) => (i * 7919) & 255);
    const contents = Array.from(bytes);
    const t = performance.now();
    JSON.stringify({ path: "/tmp/x.pdf", contents });
    return performance.now() - t;
  }, output.length);
  // Writing the bytes to disk, as the host's write_file does (with fsync).
  const diskRuns = Array.from({ length: RUNS }, () => {
    const t = performance.now();
    const fd = openSync(join(dir, "out.pdf"), "w");
    writeSync(fd, output);
    fsyncSync(fd);
    closeSync(fd);
    return performance.now() - t;
  });

  // The same items through the same pdf-lib code under Node.
  const geometry = await itemGeometry(s.page);
  const texts = await s.page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>(".annotation")).map((el) =>
      el.classList.contains("text") ? (el.firstChild?.textContent ?? "") : "",
    ),
  );
  const items: ItemSnapshot[] = geometry.map((g, i) =>
    texts[i]
      ? {
          type: "text",
          pageIndex: g.page,
          left: g.pt.left,
          top: g.pt.top,
          fontPt: g.pt.fontPt,
          color: "#111111",
          text: texts[i]!,
        }
      : {
          type: "image",
          pageIndex: g.page,
          left: g.pt.left,
          top: g.pt.top,
          width: g.pt.width,
          height: g.pt.height,
          bytes: PICTURE,
          isPng: true,
        },
  );
  const node = { compose: [] as number[], serialise: [] as number[], bridge: [] as number[] };
  for (let run = 0; run < RUNS; run++) {
    let t = performance.now();
    const doc = await drawItems(source, items, pages);
    node.compose.push(performance.now() - t);
    t = performance.now();
    const bytes = await doc.save();
    node.serialise.push(performance.now() - t);
    t = performance.now();
    JSON.stringify({ path: "x", contents: Array.from(bytes) });
    node.bridge.push(performance.now() - t);
  }
  return {
    pages,
    inputKB: source.length / 1024,
    outputKB: output.length / 1024,
    page: Object.fromEntries(Object.entries(phases).map(([k, v]) => [k, median(v)])),
    json,
    disk: median(diskRuns),
    node: {
      compose: median(node.compose),
      serialise: median(node.serialise),
      bridge: median(node.bridge),
    },
  };
}

it("times saving by phase", async () => {
  const rows: Row[] = [];
  for (const pages of SIZES) rows.push(await measureSize(pages));
  const head =
    "pages  in KB  out KB | Chromium ms: compose serialise  +JSON write(double) |  disk ms | Node ms: compose serialise Array.from+JSON";
  const lines = rows.map(
    (r) =>
      `${String(r.pages).padStart(5)} ${r.inputKB.toFixed(0).padStart(6)} ${r.outputKB.toFixed(0).padStart(7)} |` +
      `             ${ms(r.page.compose!)} ${ms(r.page.serialise!)} ${ms(r.json)} ${ms(r.page.write!)}      |  ${ms(r.disk)} |` +
      `          ${ms(r.node.compose)} ${ms(r.node.serialise)} ${ms(r.node.bridge)}`,
  );
  console.log(["", `save benchmark (median of ${RUNS} runs, 10 items)`, head, ...lines].join("\n"));
});
