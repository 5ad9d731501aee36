// Keeping a page's items in reading order after each change: the sort and the
// moves that put the markup in that order, under Node (the DOM's insertBefore
// calls come on top, one per move). A frame is 16 ms.
//   npx vitest run --config bench/history/vitest.config.ts
import { performance } from "node:perf_hooks";
import { it } from "vitest";
import { readingOrder, reorderMoves } from "../../page/src/overlay/model/readingOrder";

const ITEMS = 1000;
const RUNS = 500;

it("times the reading order of a page with 1,000 items after one moves", () => {
  // A form filled in row by row, two columns.
  let items = Array.from({ length: ITEMS }, (_, k) => ({
    id: k,
    left: 40 + (k % 2) * 300,
    top: 40 + Math.floor(k / 2) * 12,
    drawn: k,
  }));
  let order = readingOrder(items).map((it) => it.id);
  const times: number[] = [];
  let moved = 0;
  for (let run = 0; run < RUNS; run++) {
    // Even runs: an item dragged anywhere on the page (it has no focus); odd
    // runs: a focused item moved 10 px up by Shift+Up (it stays put in the markup).
    const k = (run * 7919) % ITEMS;
    const keyboard = run % 2 === 1;
    items = items.map((it) => {
      if (it.id !== k) return it;
      if (keyboard) return { ...it, top: it.top - 10 };
      return { ...it, top: (run * 104729) % 6000, left: (run * 31) % 500 };
    });
    const t0 = performance.now();
    const wanted = readingOrder(items).map((it) => it.id);
    const moves = reorderMoves(order, wanted, keyboard ? k : null);
    times.push(performance.now() - t0);
    moved += moves.length;
    order = wanted;
  }
  times.sort((a, b) => a - b);
  const at = (q: number) => times[Math.min(times.length - 1, Math.floor(q * times.length))]!;
  console.log(
    `\nreading order, ${ITEMS} items on one page, one moved (${RUNS} runs, ${(moved / RUNS).toFixed(1)} moves each): ` +
      `median ${(at(0.5) * 1000).toFixed(0)} µs, p99 ${(at(0.99) * 1000).toFixed(0)} µs, max ${(at(1) * 1000).toFixed(0)} µs`,
  );
});
