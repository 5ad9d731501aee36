// What a keystroke in a form's text field costs the page's thread, in
// headless Chromium on the 200-field form: the sum of the thread's tasks
// (Chromium's own TaskDuration) from the key's press until the thread has been
// quiet for a while, with the typed text drawn as the saved file will show
// it. The first keystroke in a field also has the page drawn again without
// the field's own text; the others only lay out and draw the field's text.
// Target: at most 16 ms a keystroke.
//   npx vitest run --config bench/fields/vitest.config.ts bench/fields/keystroke.bench.ts
import type { CDPSession } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";
import { openPdf } from "../../tests/page/actions";
import { openPage, type PageSession } from "../../tests/page/harness";
import { findFace, HbFontHost } from "../../tests/unit/support/hbFontHost";
import { makeFieldsForm } from "../formFixture";

/** Fields typed in, and keystrokes in each. */
const FIELDS_TYPED = 5;
const KEYS = 20;
/** The thread counts as done once its work grows by less than this over QUIET ms. */
const QUIET = 150;
const IDLE_WORK = 0.5;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

let s: PageSession;
let cdp: CDPSession;
beforeAll(async () => {
  s = await openPage();
  // The host's shaping runs beside the page (HarfBuzz's tools), as in the program.
  const helvetica =
    findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans");
  if (!helvetica) throw new Error("No Helvetica-like face on this machine");
  s.host.fonts = new HbFontHost([helvetica]);
  cdp = await s.page.context().newCDPSession(s.page);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
});
afterAll(async () => {
  await s.close();
});

/** The page thread's work so far, in ms. */
async function taskTime(): Promise<number> {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return (metrics.find((m) => m.name === "TaskDuration")?.value ?? NaN) * 1000;
}

/** Waits until the thread is quiet; gives its work since `from`. */
async function workSince(from: number): Promise<number> {
  let last = await taskTime();
  for (;;) {
    await new Promise((ok) => setTimeout(ok, QUIET));
    const now = await taskTime();
    if (now - last < IDLE_WORK) return now - from;
    last = now;
  }
}

it("costs the page's thread little per keystroke in a text field", async () => {
  const notice = await openPdf(s, "/bench/form.pdf", await makeFieldsForm(true));
  if (!notice.startsWith("PDF loaded")) throw new Error(notice);
  await s.page.waitForSelector('.field[data-field="field0"] .field-editor');
  const first: number[] = [];
  const rest: number[] = [];
  const idle: number[] = [];
  const text = "Velloria fills forms".repeat(2).slice(0, KEYS);
  for (let f = 0; f < FIELDS_TYPED; f++) {
    const field = `.field[data-field="field${f * 2}"]`;
    await s.page.click(`${field} .field-editor`);
    await workSince(await taskTime());
    // What the measuring itself costs the thread, with no key pressed.
    idle.push(await workSince(await taskTime()));
    for (let k = 0; k < KEYS; k++) {
      const from = await taskTime();
      await s.page.keyboard.press(text[k] === " " ? "Space" : text[k]!);
      await s.page.waitForFunction(
        ([sel, typed]) =>
          Array.from(document.querySelectorAll(`${sel} svg text`))
            .map((t) => t.textContent)
            .join("") === typed,
        [field, text.slice(0, k + 1).trimEnd()] as const,
        { polling: 10 },
      );
      (k === 0 ? first : rest).push(await workSince(from));
    }
  }
  const fmt = (xs: number[]) =>
    `median ${median(xs).toFixed(1).padStart(6)}, max ${Math.max(...xs)
      .toFixed(1)
      .padStart(6)}`;
  console.log(
    `Page-thread work per keystroke in a text field of the 200-field form (ms; target ≤ 16):\n` +
      `  first in a field (${first.length}): ${fmt(first)}\n` +
      `  the others (${rest.length}):      ${fmt(rest)}\n` +
      `  no key, the measuring alone (${idle.length}): ${fmt(idle)}`,
  );
});
