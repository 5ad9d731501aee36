import { describe, expect, it } from "vitest";
import { documentTitle, itemName, pageRegionName } from "../../page/src/core/accessibleNames";
import {
  itemKeyCommand,
  keyResizedBox,
  nudgedPoint,
  type KeyPress,
} from "../../page/src/overlay/model/itemKeys";
import { readingOrder, reorderMoves } from "../../page/src/overlay/model/readingOrder";

describe("names a screen reader reads", () => {
  it.each<[string, string, string]>([
    ["a short text", "Jane Doe", "Text: Jane Doe"],
    ["lines read as one", "Jane\nDoe\n\n12 Main St", "Text: Jane Doe 12 Main St"],
    ["exactly 40 characters", "a".repeat(40), `Text: ${"a".repeat(40)}`],
    ["longer: the first 40", `${"b".repeat(40)}cut here`, `Text: ${"b".repeat(40)}`],
    ["leading blanks do not count", "   \n  Hi", "Text: Hi"],
    ["characters, not UTF-16 units", "😀".repeat(41), `Text: ${"😀".repeat(40)}`],
    ["an empty text", "", "Text: empty"],
    ["only blanks", " \n ", "Text: empty"],
  ])("%s", (_what, text, name) => {
    expect(itemName({ type: "text", text })).toBe(name);
  });

  it("a picture is a picture, pages count from 1", () => {
    expect(itemName({ type: "image" })).toBe("Picture");
    expect(pageRegionName(0, 2)).toBe("Page 1 of 2");
    expect(pageRegionName(2, 12)).toBe("Page 3 of 12");
  });

  it.each<[string, boolean, string]>([
    ["", false, "Velloria"],
    ["form.pdf", false, "form.pdf — Velloria"],
    ["form.pdf", true, "form.pdf (modified) — Velloria"],
  ])("title of %j (modified: %s)", (file, modified, title) => {
    expect(documentTitle(file, modified)).toBe(title);
  });
});

describe("the keys of the selected item", () => {
  const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
    key,
    shiftKey: false,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    ...mods,
  });
  it.each<[string, KeyPress, ReturnType<typeof itemKeyCommand>]>([
    ["Left", press("ArrowLeft"), { kind: "move", dx: -1, dy: 0 }],
    ["Down", press("ArrowDown"), { kind: "move", dx: 0, dy: 1 }],
    ["Shift+Up", press("ArrowUp", { shiftKey: true }), { kind: "move", dx: 0, dy: -10 }],
    [
      "Ctrl+Right grows the width",
      press("ArrowRight", { ctrlKey: true }),
      { kind: "resize", axis: "width", delta: 1 },
    ],
    [
      "Ctrl+Shift+Up shrinks the height by 10",
      press("ArrowUp", { ctrlKey: true, shiftKey: true }),
      { kind: "resize", axis: "height", delta: -10 },
    ],
    ["Alt+Left is the window's", press("ArrowLeft", { altKey: true }), null],
    ["Super+Left is the desktop's", press("ArrowLeft", { metaKey: true }), null],
    ["another key", press("Home"), null],
  ])("%s", (_what, key, command) => {
    expect(itemKeyCommand(key)).toEqual(command);
  });

  const layer = { width: 600, height: 800 };
  const size = { width: 100, height: 20 };
  it.each<[string, { left: number; top: number }, number, number, { left: number; top: number }]>([
    ["inside: as asked", { left: 40, top: 40 }, 10, -1, { left: 50, top: 39 }],
    ["stops at the left edge", { left: 5, top: 40 }, -10, 0, { left: 0, top: 40 }],
    ["stops at the right edge", { left: 495, top: 40 }, 10, 0, { left: 500, top: 40 }],
    ["stops at the bottom", { left: 40, top: 779 }, 0, 10, { left: 40, top: 780 }],
    ["at the edge: stays", { left: 0, top: 0 }, -1, -1, { left: 0, top: 0 }],
    ["dragged beyond: no further out", { left: -30, top: 40 }, -1, 0, { left: -30, top: 40 }],
    ["dragged beyond: back in", { left: -30, top: 40 }, 10, 0, { left: -20, top: 40 }],
    ["beyond the bottom: back up", { left: 40, top: 790 }, 0, -1, { left: 40, top: 789 }],
  ])("a move %s", (_what, at, dx, dy, to) => {
    expect(nudgedPoint(at, size, layer, dx, dy)).toEqual(to);
  });

  it("an item larger than its page is not pushed further out by a move", () => {
    expect(nudgedPoint({ left: 0, top: 0 }, { width: 700, height: 20 }, layer, 1, 0)).toEqual({
      left: 0,
      top: 0,
    });
    expect(nudgedPoint({ left: 0, top: 0 }, { width: 700, height: 20 }, layer, -1, 0)).toEqual({
      left: 0,
      top: 0,
    });
  });

  const box = { left: 40, top: 40, width: 220, height: 110 };
  it.each<["width" | "height", number, { width: number; height: number }]>([
    ["width", 1, { width: 221, height: 110.5 }],
    ["width", -10, { width: 210, height: 105 }],
    ["height", 10, { width: 240, height: 120 }],
    ["height", -1, { width: 218, height: 109 }],
    ["width", -500, { width: 24, height: 12 }],
  ])("Ctrl+arrow on the %s by %d keeps the proportions", (axis, delta, size) => {
    expect(keyResizedBox(box, 2, axis, delta)).toEqual({ left: 40, top: 40, ...size });
  });
});

describe("reading order", () => {
  it("top to bottom, then left to right; the same spot keeps the drawing order", () => {
    const items = [
      { name: "lower", left: 10, top: 300, drawn: 0 },
      { name: "right", left: 300, top: 50, drawn: 1 },
      { name: "left", left: 10, top: 50, drawn: 2 },
      { name: "over", left: 10, top: 300, drawn: 3 },
      { name: "first", left: 500, top: 10, drawn: 4 },
    ];
    expect(readingOrder(items).map((i) => i.name)).toEqual([
      "first",
      "left",
      "right",
      "lower",
      "over",
    ]);
  });

  /** Applies the moves as insertBefore does. */
  const apply = <T>(current: T[], moves: { node: T; before: T | null }[]) => {
    const order = [...current];
    for (const { node, before } of moves) {
      order.splice(order.indexOf(node), 1);
      order.splice(before === null ? order.length : order.indexOf(before), 0, node);
    }
    return order;
  };
  it.each<[string, string, string, string | null]>([
    ["already in order", "abcd", "abcd", null],
    ["one moved down", "abcd", "bcad", null],
    ["reversed", "abcde", "edcba", null],
    ["the focused one stays put, the others go round it", "abcde", "cdbea", "b"],
    ["the focused one first", "abcd", "dcab", "a"],
    ["the focused one last", "abcd", "dbca", "a"],
  ])("%s", (_what, from, to, pinned) => {
    const current = from.split("");
    const moves = reorderMoves(current, to.split(""), pinned);
    expect(apply(current, moves).join("")).toBe(to);
    if (pinned) expect(moves.map((m) => m.node)).not.toContain(pinned);
    if (from === to) expect(moves).toEqual([]);
  });

  it("any order, any focused element: 200 shuffles of 40", () => {
    let state = 7;
    const random = () => (state = (state * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const shuffle = (xs: number[]) => {
      const out = [...xs];
      for (let i = out.length - 1; i > 0; i--) {
        const j = Math.floor(random() * (i + 1));
        [out[i], out[j]] = [out[j]!, out[i]!];
      }
      return out;
    };
    const all = Array.from({ length: 40 }, (_, i) => i);
    for (let run = 0; run < 200; run++) {
      const current = shuffle(all);
      const wanted = shuffle(all);
      const pinned = run % 3 === 0 ? null : Math.floor(random() * 40);
      const moves = reorderMoves(current, wanted, pinned);
      expect(apply(current, moves)).toEqual(wanted);
      if (pinned !== null) expect(moves.map((m) => m.node)).not.toContain(pinned);
    }
  });
});
