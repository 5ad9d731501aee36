// The recovery journal's cost on the page's thread, in Chromium through the
// page itself: with 50 text items placed, each write reads the items
// ("snapshot") and builds the JSON ("build"); hashing, sealing and the host's
// write happen after, off the typing path. The limit is 5 ms for both.
//   npx vitest run --config bench/save/vitest.config.ts bench/save/journal.bench.ts
import { afterAll, beforeAll, it } from "vitest";
import { LETTER, makePdf } from "../../tests/page/fixtures";
import { openPage, type PageSession } from "../../tests/page/harness";
import { insertText, openLoaded, pressBesideItems } from "../../tests/page/actions";

const ITEMS = 50;
const WRITES = 20;

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s.close();
});

const percentile = (xs: number[], p: number) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))]!;

it("times the journal of 50 texts on the page's thread", async () => {
  await openLoaded(s, await makePdf([LETTER, LETTER]), "/bench/journal.pdf");
  for (let k = 0; k < ITEMS; k++)
    await insertText(s.page, k % 2, 40 + (k % 5) * 100, 40 + Math.floor(k / 5) * 60, [`Item ${k}`]);
  await pressBesideItems(s.page);
  const journalWrites = () => s.host.callsOf("journal_write").length;
  await s.page.evaluate(() => performance.clearMeasures());
  // Each undo or redo is one change and one write of 49 or 50 items.
  for (let i = 0; i < WRITES; i++) {
    const before = journalWrites();
    await s.page.click(i % 2 === 0 ? "#undo-btn" : "#redo-btn");
    while (journalWrites() === before) await new Promise((ok) => setTimeout(ok, 20));
  }
  const measures = await s.page.evaluate(() =>
    performance
      .getEntriesByType("measure")
      .filter((m) => m.name.startsWith("velloria-journal:"))
      .map((m) => ({ name: m.name, duration: m.duration })),
  );
  const of = (name: string) =>
    measures.filter((m) => m.name === `velloria-journal:${name}`).map((m) => m.duration);
  const snapshot = of("snapshot");
  const build = of("build");
  const total = snapshot.map((x, i) => x + (build[i] ?? 0));
  const bytes = s.host.journals.get("/bench/journal.pdf")?.body.length ?? 0;
  const row = (label: string, xs: number[]) =>
    `${label.padEnd(28)} median ${percentile(xs, 0.5).toFixed(2)} ms, worst ${Math.max(...xs).toFixed(2)} ms (${xs.length} writes)`;
  console.log(
    [
      "journal of 50 texts on the page's thread (Chromium)",
      row("read the items", snapshot),
      row("build + JSON + UTF-8", build),
      row("together", total),
      `journal size: ${bytes} bytes`,
    ].join("\n"),
  );
  if (percentile(total, 0.5) > 5) throw new Error("the journal takes more than 5 ms of the thread");
});
