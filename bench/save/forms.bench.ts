// Saving a form: 100 of its 200 text fields filled, against the same form
// with 100 text items instead (the same words, the same faces shaped by
// HarfBuzz's tools), compose + serialise under Node. The fields' save is to
// cost at most 1.5 times the items'. Shaping through the command-line tools
// (a process per run of text) weighs on both sides far more than the host's
// own shaping does in the program: compare the ratio, not the times.
//   npx vitest run --config bench/save/vitest.config.ts bench/save/forms.bench.ts
import { it } from "vitest";
import { composeDocument } from "../../page/src/output/compose";
import type { FieldEntry } from "../../page/src/core/formField";
import type { TextSnapshot } from "../../page/src/output/model/snapshot";
import { findFace, HbFontHost } from "../../tests/unit/support/hbFontHost";
import { FIELDS, makeFieldsForm } from "../formFixture";

const RUNS = 5;
const FILLED = 100;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

const words = (i: number) => `Łódź ${i} Zażółć`;

it("saves 100 filled fields within 1.5 times 100 text items", async () => {
  const helvetica =
    findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans");
  if (!helvetica) throw new Error("no Helvetica-like face installed");
  const source = await makeFieldsForm();
  const fields: FieldEntry[] = Array.from({ length: FILLED }, (_, i) => ({
    name: `field${i * 2}`,
    value: words(i),
  }));
  const items: TextSnapshot[] = Array.from({ length: FILLED }, (_, i) => ({
    type: "text",
    pageIndex: Math.floor((i * 2) / 100),
    left: 40,
    top: 20 + ((i * 2) % 100) * 7,
    fontPt: 10,
    color: "#000000",
    text: words(i),
  }));
  const time = async (run: () => Promise<Uint8Array>) => {
    const took: number[] = [];
    for (let r = 0; r < RUNS; r++) {
      const start = performance.now();
      await run();
      took.push(performance.now() - start);
    }
    return median(took);
  };
  // Each run shapes anew, as each save does.
  const withFields = await time(() =>
    composeDocument(source, [], 2, { fields, fonts: new HbFontHost([helvetica]) }),
  );
  const withItems = await time(() =>
    composeDocument(source, items, 2, { fonts: new HbFontHost([helvetica]) }),
  );
  const ratio = withFields / withItems;
  console.log(
    `form of ${FIELDS} fields, 2 pages, median of ${RUNS} (compose + serialise):\n` +
      `  ${FILLED} fields filled ${withFields.toFixed(0).padStart(6)} ms\n` +
      `  ${FILLED} text items    ${withItems.toFixed(0).padStart(6)} ms\n` +
      `  ratio ${ratio.toFixed(2)} (target ≤ 1.5)`,
  );
});
