// Signing's figures: what a drawn signature placed on every one of 20 pages
// adds to the saved file (one shared drawing, 20 uses), and how long the Sign
// panel takes to open with ten signatures kept (Chromium, through the bridge
// double: from the press to the panel listing them).
//   npx vitest run --config bench/save/vitest.config.ts bench/save/sign.bench.ts
import { afterAll, beforeAll, it } from "vitest";
import { drawingSvg, type DrawnSignature } from "../../page/src/core/drawing";
import { composeDocument } from "../../page/src/output/compose";
import type { ImageSnapshot } from "../../page/src/output/model/snapshot";
import { LETTER, makePdf } from "../../tests/page/fixtures";
import { openPage, type PageSession } from "../../tests/page/harness";
import { openLoaded } from "../../tests/page/actions";

const RUNS = 5;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

/** A signature as a hand draws one on the pad: three strokes, 400 points. */
function handDrawn(): DrawnSignature {
  const strokes = [0, 1, 2].map((s) =>
    Array.from({ length: 134 }, (_, i) => ({
      x: Math.round((s * 150 + i * 1.1) * 10) / 10,
      y: Math.round((60 + 45 * Math.sin(i / 6 + s)) * 10) / 10,
    })),
  );
  return { strokes, width: 450, height: 110, thickness: 2.5, ink: "blue" };
}

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s.close();
});

it("a drawn signature on 20 pages: bytes added to the saved file", async () => {
  const source = await makePdf(Array.from({ length: 20 }, () => LETTER));
  const bytes = drawingSvg(handDrawn());
  const placed: ImageSnapshot[] = Array.from({ length: 20 }, (_, pageIndex) => ({
    type: "image",
    pageIndex,
    left: 400,
    top: 700,
    width: 163.6,
    height: 40,
    bytes,
    isPng: false,
  }));
  const without = (await composeDocument(source, [], 20)).length;
  const once = (await composeDocument(source, placed.slice(0, 1), 20)).length;
  const all = (await composeDocument(source, placed, 20)).length;
  console.log("\nA drawn signature (3 strokes, 402 points) placed on pages of a 20-page file");
  console.log(`placed once          +${once - without} bytes`);
  console.log(`placed on 20 pages   +${all - without} bytes (target ≤ 10240)`);
});

it("the Sign panel opens with ten kept", async () => {
  const drawing = handDrawn();
  s.host.signatures = Array.from({ length: 10 }, (_, i) => ({
    id: i.toString(16).padStart(32, "0"),
    kind: "signature",
    name: `Signature ${i + 1}`,
    way: "draw",
    createdAt: i,
    data: {
      strokes: drawing.strokes.map((st) => st.flatMap((p) => [p.x, p.y])),
      width: drawing.width,
      height: drawing.height,
      thickness: drawing.thickness,
      ink: drawing.ink,
    },
  }));
  await openLoaded(s, await makePdf([LETTER]), "/bench/sign.pdf");
  const times: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const ms = await s.page.evaluate(async () => {
      const start = performance.now();
      document.getElementById("sign-btn")!.click();
      for (;;) {
        const ready = document.querySelector("dialog.sign-panel[data-ready='true']");
        if (
          ready &&
          ready.querySelectorAll(".sign-kept-item img, .sign-kept-item svg").length >= 10
        )
          break;
        await new Promise((ok) => requestAnimationFrame(ok));
      }
      // The frame that shows it.
      await new Promise((ok) => requestAnimationFrame(ok));
      const took = performance.now() - start;
      document.querySelector<HTMLDialogElement>("dialog.sign-panel")!.close("cancel");
      return took;
    });
    times.push(ms);
  }
  console.log(
    `\nThe Sign panel, ten kept: opened and listed in ${median(times).toFixed(0)} ms (median of ${RUNS}; target ≤ 150)`,
  );
});
