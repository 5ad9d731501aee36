import { describe, expect, it } from "vitest";
import { effectOf, History, type Effect, type Step } from "../../page/src/core/history";
import type { ChangeSource, ItemChange } from "../../page/src/core/itemChange";
import type { ItemRecord, TextRecord } from "../../page/src/core/itemRecord";
import { PictureStore } from "../../page/src/core/pictureStore";
import { ItemHistory } from "../../page/src/overlay/undo";

const text = (id: number, t = "Type here"): TextRecord => ({
  id,
  pageIndex: 0,
  box: { left: 40, top: 40, width: 80, height: 20 },
  type: "text",
  text: t,
  fontPt: 16,
  color: "#000000",
});
const picture = (id: number, key: string): ItemRecord => ({
  id,
  pageIndex: 1,
  box: { left: 10, top: 20, width: 200, height: 150 },
  type: "image",
  pictureKey: key,
  isPng: true,
});
const move = (id: number, from: number, to: number): Step => ({
  kind: "move",
  id,
  before: { left: from, top: 0 },
  after: { left: to, top: 0 },
});
const flags = (h: History) => [h.canUndo, h.canRedo, h.modified];

describe("what a step makes true in each direction", () => {
  const item = text(7);
  const box0 = { left: 1, top: 2, width: 3, height: 4 };
  const box1 = { left: 1, top: 2, width: 6, height: 8 };
  // step, effect of undo, effect of redo
  it.each<[Step, object, object]>([
    [
      {
        kind: "adds",
        adds: [
          { item, index: 2 },
          { item: text(8), index: 3 },
        ],
      },
      {
        op: "all",
        effects: [
          { op: "remove", id: 8 },
          { op: "remove", id: 7 },
        ],
      },
      {
        op: "all",
        effects: [
          { op: "insert", item, index: 2 },
          { op: "insert", item: text(8), index: 3 },
        ],
      },
    ],
    [
      { kind: "add", item, index: 2 },
      { op: "remove", id: 7 },
      { op: "insert", item, index: 2 },
    ],
    [
      { kind: "delete", item, index: 2 },
      { op: "insert", item, index: 2 },
      { op: "remove", id: 7 },
    ],
    [
      move(7, 5, 9),
      { op: "move", id: 7, to: { left: 5, top: 0 } },
      { op: "move", id: 7, to: { left: 9, top: 0 } },
    ],
    [
      { kind: "resize", id: 7, before: box0, after: box1 },
      { op: "resize", id: 7, to: box0 },
      { op: "resize", id: 7, to: box1 },
    ],
    [
      { kind: "text", id: 7, before: "a", after: "ab" },
      { op: "text", id: 7, to: "a" },
      { op: "text", id: 7, to: "ab" },
    ],
    [
      { kind: "fontSize", id: 7, before: 16, after: 24 },
      { op: "fontSize", id: 7, to: 16 },
      { op: "fontSize", id: 7, to: 24 },
    ],
    [
      { kind: "color", id: 7, before: "#000000", after: "#ff0000" },
      { op: "color", id: 7, to: "#000000" },
      { op: "color", id: 7, to: "#ff0000" },
    ],
  ])("%o", (step, undone, redone) => {
    expect(effectOf(step, "undo")).toEqual(undone);
    expect(effectOf(step, "redo")).toEqual(redone);
  });
});

// A stand-in for the page: items by id in list order, changed only through effectOf.
type Model = ItemRecord[];
function apply(model: Model, step: Step, direction: "undo" | "redo"): Model {
  return applyEffect(model, effectOf(step, direction));
}
function applyEffect(model: Model, e: Effect): Model {
  if (e.op === "all") return e.effects.reduce(applyEffect, model);
  if (e.op === "insert") {
    const next = model.filter((i) => i.id !== e.item.id);
    next.splice(e.index, 0, e.item);
    return next;
  }
  if (e.op === "remove") return model.filter((i) => i.id !== e.id);
  if (e.op === "field") return model;
  return model.map((i) => {
    if (i.id !== e.id) return i;
    switch (e.op) {
      case "move":
        return { ...i, box: { ...i.box, ...e.to } };
      case "resize":
        return { ...i, box: e.to };
      case "text":
        return { ...(i as TextRecord), text: e.to };
      case "fontSize":
        return { ...(i as TextRecord), fontPt: e.to };
      case "color":
        return { ...(i as TextRecord), color: e.to };
    }
  });
}

describe("undoing everything and redoing it", () => {
  it.each([1, 2, 3, 4, 5])("a random session of changes (run %i) comes back exactly", (run) => {
    let s = run;
    const rand = (n: number) => {
      s = (s * 1103515245 + 12345) % 2 ** 31;
      return s % n;
    };
    const h = new History();
    let model: Model = [];
    const states: Model[] = [model];
    let nextId = 1;
    for (let n = 0; n < 300; n++) {
      const target = model.length ? model[rand(model.length)]! : null;
      let step: Step;
      const r = target ? rand(6) : 0;
      if (r === 0) {
        const item = text(nextId++, `t${n}`);
        step = { kind: "add", item, index: model.length };
      } else if (r === 1) {
        const index = model.indexOf(target!);
        step = { kind: "delete", item: target!, index };
      } else if (r === 2) {
        step = {
          kind: "move",
          id: target!.id,
          before: target!.box,
          after: { left: n, top: n + 1 },
        };
      } else if (r === 3) {
        step = {
          kind: "resize",
          id: target!.id,
          before: target!.box,
          after: { ...target!.box, width: n },
        };
      } else {
        const t = target as TextRecord;
        step =
          r === 4
            ? { kind: "text", id: t.id, before: t.text, after: `${t.text}+` }
            : { kind: "fontSize", id: t.id, before: t.fontPt, after: t.fontPt + 1 };
      }
      if (h.record(step)) {
        model = apply(model, step, "redo");
        states.push(model);
      }
    }
    for (let i = states.length - 1; i > 0; i--) {
      model = apply(model, h.undo()!, "undo");
      expect(model).toEqual(states[i - 1]);
    }
    expect(h.undo()).toBeNull();
    for (let i = 1; i < states.length; i++) model = apply(model, h.redo()!, "redo");
    expect(model).toEqual(states[states.length - 1]);
    expect(h.redo()).toBeNull();
  });
});

describe("the list of steps and the saved state", () => {
  // name, operations, then [canUndo, canRedo, modified]
  type Op = (h: History) => unknown;
  const rec =
    (to: number): Op =>
    (h) =>
      h.record(move(1, to - 1, to));
  const undo: Op = (h) => h.undo();
  const redo: Op = (h) => h.redo();
  const save: Op = (h) => h.markSaved();
  it.each<[string, Op[], boolean[]]>([
    ["freshly opened", [], [false, false, false]],
    ["one change", [rec(1)], [true, false, true]],
    ["the change undone: back at the file's state", [rec(1), undo], [false, true, false]],
    ["undone and redone", [rec(1), undo, redo], [true, false, true]],
    ["saved", [rec(1), rec(2), save], [true, false, false]],
    ["undone past the save", [rec(1), rec(2), save, undo], [true, true, true]],
    ["undone past the save and redone", [rec(1), rec(2), save, undo, redo], [true, false, false]],
    [
      "saved after an undo: that state is the saved one",
      [rec(1), rec(2), undo, save],
      [true, true, false],
    ],
    ["saved after an undo, then redone", [rec(1), rec(2), undo, save, redo], [true, false, true]],
    ["a new change drops the redo tail", [rec(1), rec(2), undo, rec(3)], [true, false, true]],
    [
      "the saved state was in the dropped tail",
      [rec(1), save, undo, rec(3), undo],
      [false, true, true],
    ],
    [
      "a step that changes nothing is not recorded",
      [(h) => h.record(move(1, 4, 4))],
      [false, false, false],
    ],
    [
      "cleared for another document",
      [rec(1), rec(2), undo, (h) => h.clear()],
      [false, false, false],
    ],
    [
      "cleared with restored items",
      [rec(1), (h) => h.clear({ modified: true })],
      [false, false, true],
    ],
    ["undo with nothing to undo", [undo, undo], [false, false, false]],
  ])("%s", (_name, ops, expected) => {
    const h = new History();
    for (const op of ops) op(h);
    expect(flags(h)).toEqual(expected);
  });

  it("a new change after undo gives back the new step, then the ones before the undo", () => {
    const h = new History();
    const [a, b, c] = [move(1, 0, 1), move(1, 1, 2), move(1, 1, 3)];
    h.record(a);
    h.record(b);
    expect(h.undo()).toBe(b);
    h.record(c);
    expect(h.redo()).toBeNull();
    expect([h.undo(), h.undo(), h.undo()]).toEqual([c, a, null]);
  });

  it("a save that started before later changes leaves the document modified", () => {
    const h = new History();
    h.record(move(1, 0, 1));
    const point = h.savePoint();
    h.record(move(1, 1, 2));
    h.markSaved(point);
    expect(h.modified).toBe(true);
    h.undo();
    expect(h.modified).toBe(false);
  });

  it.each([
    // limit, steps recorded, steps kept
    [3, 2, 2],
    [3, 5, 3],
    [1000, 1005, 1000],
  ])("with a limit of %i, %i steps keep the newest %i", (limit, recorded, kept) => {
    const h = new History({ limit });
    for (let n = 1; n <= recorded; n++) h.record(move(1, n - 1, n));
    expect(h.length).toBe(kept);
    const undone: number[] = [];
    for (let step = h.undo(); step; step = h.undo())
      undone.push((step as { after: { left: number } }).after.left);
    expect(undone).toEqual(Array.from({ length: kept }, (_, k) => recorded - k));
    // The opened state fell off the list only when steps were dropped.
    expect(h.modified).toBe(recorded > limit);
    while (h.redo());
    expect(h.modified).toBe(true);
  });

  it.each([
    // steps after the save (limit 2), modified once all are undone
    [2, false], // the saved state is now the oldest one kept
    [3, true], // the saved state fell off the list
  ])("saved, then %i more steps: modified back at the oldest state: %s", (more, modified) => {
    const h = new History({ limit: 2 });
    h.record(move(1, 0, 1));
    h.markSaved();
    for (let n = 1; n <= more; n++) h.record(move(1, n, n + 1));
    while (h.undo());
    expect(h.modified).toBe(modified);
    h.markSaved();
    expect(h.modified).toBe(false);
  });

  it("tells its listener each change of what can be done", () => {
    const seen: boolean[][] = [];
    const h = new History({ onChange: (s) => seen.push([s.canUndo, s.canRedo, s.modified]) });
    h.record(move(1, 0, 1));
    h.undo();
    h.markSaved();
    h.redo();
    expect(seen).toEqual([
      [true, false, true],
      [false, true, false],
      [false, true, false],
      [true, false, true],
    ]);
  });
});

describe("keyboard moves of one item merge into one step", () => {
  // A press: [item id, time ms, left before, left after]; or an action between presses.
  type Press = [number, number, number, number] | "undo" | "save" | "other" | "focus" | "type";
  const p = (id: number, at: number, from: number, to: number): Press => [id, at, from, to];
  it.each<[string, Press[], [number, number][], boolean]>([
    // name, presses, steps kept as [before, after], modified at the end
    ["presses in a row", [p(1, 0, 0, 1), p(1, 300, 1, 2), p(1, 600, 2, 3)], [[0, 3]], true],
    [
      "held key: the window runs from the last press",
      [p(1, 0, 0, 1), p(1, 900, 1, 2), p(1, 1800, 2, 3)],
      [[0, 3]],
      true,
    ],
    [
      "a pause longer than the window",
      [p(1, 0, 0, 1), p(1, 1001, 1, 2)],
      [
        [0, 1],
        [1, 2],
      ],
      true,
    ],
    [
      "another item",
      [p(1, 0, 0, 1), p(2, 10, 0, 1)],
      [
        [0, 1],
        [0, 1],
      ],
      true,
    ],
    [
      "another change between",
      [p(1, 0, 0, 1), "other", p(1, 20, 1, 2)],
      [
        [0, 1],
        [5, 6],
        [1, 2],
      ],
      true,
    ],
    ["an undo between", [p(1, 0, 0, 1), p(1, 10, 1, 2), "undo", p(1, 20, 0, 1)], [[0, 1]], true],
    [
      "a save between",
      [p(1, 0, 0, 1), "save", p(1, 10, 1, 2)],
      [
        [0, 1],
        [1, 2],
      ],
      true,
    ],
    [
      "the text has the focus (reached by Tab)",
      ["focus", p(1, 0, 0, 1), p(1, 10, 1, 2), p(1, 20, 2, 3)],
      [[0, 3]],
      true,
    ],
    [
      "typing in between",
      ["focus", p(1, 0, 0, 1), "type", p(1, 10, 1, 2)],
      [
        [0, 1],
        [1, 2],
      ],
      true,
    ],
    ["back where the presses began", [p(1, 0, 0, 1), p(1, 10, 1, 0)], [], false],
    ["back, then on again", [p(1, 0, 0, 1), p(1, 10, 1, 0), p(1, 20, 0, 1)], [[0, 1]], true],
  ])("%s", (_name, presses, steps, modified) => {
    let clock = 0;
    const h = new History({ now: () => clock });
    for (const press of presses) {
      if (press === "undo") h.undo();
      else if (press === "save") h.markSaved();
      else if (press === "other") h.record(move(9, 5, 6));
      else if (press === "focus") h.beginTextEdit(1, "Jane");
      else if (press === "type") h.updateTextEdit("Jane Doe");
      else {
        clock = press[1];
        h.recordKeyboardMove(press[0], { left: press[2], top: 0 }, { left: press[3], top: 0 });
      }
    }
    expect(h.modified).toBe(modified);
    const kept: [number, number][] = [];
    for (let step = h.undo(); step; step = h.undo()) {
      if (step.kind === "text") continue; // the typing, a step of its own
      const m = step as Extract<Step, { kind: "move" }>;
      kept.unshift([m.before.left, m.after.left]);
    }
    expect(kept).toEqual(steps);
  });

  it("Ctrl+arrow resizes merge like moves, and a move after them is a step of its own", () => {
    let clock = 0;
    const h = new History({ now: () => clock });
    const box = (width: number) => ({ left: 0, top: 0, width, height: width / 2 });
    h.recordKeyboardResize(1, box(100), box(101));
    clock = 100;
    h.recordKeyboardResize(1, box(101), box(111));
    clock = 200;
    h.recordKeyboardMove(1, { left: 0, top: 0 }, { left: 1, top: 0 });
    clock = 300;
    h.recordKeyboardResize(1, box(111), box(112));
    const undone: Step[] = [];
    for (let step = h.undo(); step; step = h.undo()) undone.unshift(step);
    expect(undone).toEqual([
      { kind: "resize", id: 1, before: box(100), after: box(111) },
      { kind: "move", id: 1, before: { left: 0, top: 0 }, after: { left: 1, top: 0 } },
      { kind: "resize", id: 1, before: box(111), after: box(112) },
    ]);
  });

  it("a save that began before a merged press does not count for the merged state", () => {
    let clock = 0;
    const h = new History({ now: () => clock });
    h.recordKeyboardMove(1, { left: 0, top: 0 }, { left: 1, top: 0 });
    const point = h.savePoint();
    clock = 10;
    h.recordKeyboardMove(1, { left: 1, top: 0 }, { left: 2, top: 0 });
    h.markSaved(point);
    expect(h.modified).toBe(true);
  });
});

describe("text editing sessions", () => {
  const kinds = (h: History) => {
    const out: string[] = [];
    for (let step = h.undo(); step; step = h.undo()) {
      const s = step as { kind: string; before?: unknown; after?: unknown };
      out.unshift(s.kind === "text" ? `text ${s.before}→${s.after}` : s.kind);
    }
    return out;
  };

  it("every key of a session makes one step, and the document is modified while typing", () => {
    const h = new History();
    h.beginTextEdit(1, "Type here");
    expect(flags(h)).toEqual([false, false, false]);
    for (const t of ["H", "He", "Hel", "Hello"]) h.updateTextEdit(t);
    expect(flags(h)).toEqual([true, false, true]);
    h.endTextEdit("Hello");
    expect(kinds(h)).toEqual(["text Type here→Hello"]);
  });

  it.each<[string, (h: History) => void, string[], boolean]>([
    // name, what happens after beginTextEdit(1, "a"), steps kept, modified at the end
    [
      "typed and put back as it was",
      (h) => (h.updateTextEdit("ab"), h.updateTextEdit("a"), h.endTextEdit()),
      [],
      false,
    ],
    [
      "ended with no text given: the last one reported",
      (h) => (h.updateTextEdit("ab"), h.endTextEdit()),
      ["text a→ab"],
      true,
    ],
    [
      "another item's session begins",
      (h) => (h.updateTextEdit("ab"), h.beginTextEdit(2, "x"), h.endTextEdit("xy")),
      ["text a→ab", "text x→xy"],
      true,
    ],
    [
      "the size changes while typing: the typing before and after are steps of their own",
      (h) => (
        h.updateTextEdit("ab"),
        h.record({ kind: "fontSize", id: 1, before: 16, after: 20 }),
        h.updateTextEdit("abc"),
        h.endTextEdit()
      ),
      ["text a→ab", "fontSize", "text ab→abc"],
      true,
    ],
    [
      "the item is deleted while typing: its typing comes first, then nothing more",
      (h) => (
        h.updateTextEdit("ab"),
        h.record({ kind: "delete", item: text(1, "ab"), index: 0 }),
        h.endTextEdit("abc")
      ),
      ["text a→ab", "delete"],
      true,
    ],
    ["cancelled", (h) => (h.updateTextEdit("ab"), h.cancelTextEdit()), [], false],
  ])("%s", (_name, act, steps, modified) => {
    const h = new History();
    h.beginTextEdit(1, "a");
    act(h);
    expect(h.modified).toBe(modified);
    expect(kinds(h)).toEqual(steps);
  });

  it("undo during a session records the typing and undoes it", () => {
    const h = new History();
    h.record(move(1, 0, 1));
    h.undo();
    h.beginTextEdit(1, "a");
    h.updateTextEdit("ab");
    expect(h.canRedo).toBe(false);
    expect(h.undo()).toEqual({ kind: "text", id: 1, before: "a", after: "ab" });
    expect(h.redo()).toEqual({ kind: "text", id: 1, before: "a", after: "ab" });
    expect(h.redo()).toBeNull();
  });

  it("a save during a session counts the typing so far as saved", () => {
    const h = new History();
    h.beginTextEdit(1, "a");
    h.updateTextEdit("ab");
    h.markSaved(h.savePoint());
    expect(h.modified).toBe(false);
    h.updateTextEdit("abc");
    expect(h.modified).toBe(true);
    h.endTextEdit();
    h.undo();
    expect(h.modified).toBe(false);
  });
});

describe("pictures are kept once", () => {
  const bytesA = new Uint8Array([137, 80, 78, 71, 1, 2, 3]);
  const bytesB = new Uint8Array([255, 216, 255, 9]);

  it("identical bytes share one key and one copy", async () => {
    const store = new PictureStore();
    const k1 = await store.add(bytesA);
    const k2 = await store.add(new Uint8Array(bytesA));
    expect(k1).toBe(k2);
    expect(k1).toMatch(/^[0-9a-f]{64}$/);
    expect(store.size).toBe(1);
    expect(store.bytes(k1)).toBe(bytesA);
  });

  it("an item undone and redone many times refers to its picture by key", async () => {
    const store = new PictureStore();
    const key = await store.add(bytesA);
    const h = new History();
    h.record({ kind: "add", item: picture(1, key), index: 0 });
    h.record({ kind: "delete", item: picture(1, key), index: 0 });
    for (let n = 0; n < 50; n++) {
      h.undo();
      h.undo();
      h.redo();
      h.redo();
    }
    expect(h.pictureKeys()).toEqual(new Set([key]));
    expect(store.size).toBe(1);
  });

  it("keeps only the pictures still referred to", async () => {
    const store = new PictureStore();
    const a = await store.add(bytesA);
    const b = await store.add(bytesB);
    const h = new History({ limit: 1 });
    h.record({ kind: "add", item: picture(1, a), index: 0 });
    h.record({ kind: "add", item: picture(2, b), index: 1 });
    store.keepOnly(h.pictureKeys());
    expect([store.has(a), store.has(b)]).toEqual([false, true]);
  });
});

describe("the page's history takes the announced changes", () => {
  type Body = DistributiveOmit<ItemChange, "id" | "itemType" | "source">;
  type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;

  /** A history over a stand-in for the page whose undo and redo announce
   * their own changes back, as the page does. */
  function pageHistory() {
    const effects: Effect[] = [];
    let clock = 0;
    const history: ItemHistory = new ItemHistory(
      {
        apply(effect) {
          effects.push(effect);
          const announce = (e: Effect): void => {
            if (e.op === "all") return e.effects.forEach(announce);
            if (e.op === "field") return;
            const id = e.op === "insert" ? e.item.id : e.id;
            history.take({
              kind: "delete",
              item: text(id),
              index: 0,
              id,
              itemType: "text",
              source: "history",
            });
          };
          announce(effect);
        },
        around: (step) => step(),
        pictureKeys: () => [],
      },
      new PictureStore(),
      () => {},
      { now: () => clock },
    );
    const take = (id: number, body: Body, source: ChangeSource = "user") =>
      history.take({ ...body, id, itemType: "text", source } as ItemChange);
    const undoAll = () => {
      const undone: Effect[] = [];
      while (history.state().canUndo) {
        history.undo();
        undone.push(effects.pop()!);
      }
      return undone;
    };
    return { history, take, undoAll, tick: (ms: number) => (clock += ms) };
  }

  const at = (left: number) => ({ left, top: 0 });
  const added = (id: number): Body => ({ kind: "add", item: text(id), index: 0 });

  it.each<[string, (p: ReturnType<typeof pageHistory>) => void, object[]]>([
    ["an added text is one step", (p) => p.take(1, added(1)), [{ op: "remove", id: 1 }]],
    [
      "items added together (initials on every page) are one step, taken away last first",
      (p) => {
        p.take(1, added(1));
        p.history.together(() => [2, 3, 4].forEach((id) => p.take(id, added(id))));
        p.take(5, added(5));
      },
      [
        { op: "remove", id: 5 },
        {
          op: "all",
          effects: [
            { op: "remove", id: 4 },
            { op: "remove", id: 3 },
            { op: "remove", id: 2 },
          ],
        },
        { op: "remove", id: 1 },
      ],
    ],
    [
      "one item added together is a plain step",
      (p) => p.history.together(() => p.take(2, added(2))),
      [{ op: "remove", id: 2 }],
    ],
    [
      "a picture is added when it is shown, with the size it took",
      (p) => {
        p.take(2, { kind: "add", item: picture(2, "k"), index: 0, awaitsPicture: true });
        p.take(2, { kind: "move", before: at(0), after: at(5) }); // before it was shown
        p.take(2, { kind: "picture-loaded", item: picture(2, "k"), index: 0 });
      },
      [{ op: "remove", id: 2 }],
    ],
    [
      "what is typed in one focus is one step; another focus begins another",
      (p) => {
        p.take(1, added(1));
        p.take(1, { kind: "text", before: "a", after: "ab", session: 1 });
        p.take(1, { kind: "text", before: "ab", after: "abc", session: 1 });
        p.take(1, { kind: "text", before: "abc", after: "abcd", session: 2 });
      },
      [
        { op: "text", id: 1, to: "abc" },
        { op: "text", id: 1, to: "a" },
        { op: "remove", id: 1 },
      ],
    ],
    [
      "key presses in a row are one step, drags one each",
      (p) => {
        p.take(1, added(1));
        p.take(1, { kind: "move", before: at(0), after: at(1), byKey: true });
        p.tick(100);
        p.take(1, { kind: "move", before: at(1), after: at(2), byKey: true });
        p.take(1, { kind: "move", before: at(2), after: at(9) });
        p.take(1, { kind: "move", before: at(9), after: at(12) });
      },
      [
        { op: "move", id: 1, to: at(9) },
        { op: "move", id: 1, to: at(2) },
        { op: "move", id: 1, to: at(0) },
        { op: "remove", id: 1 },
      ],
    ],
    [
      "a control's changes are one step, from where it began",
      (p) => {
        p.take(1, added(1));
        p.take(1, { kind: "fontSize", before: 16, after: 2 });
        p.take(1, { kind: "fontSize", before: 2, after: 24 });
        p.history.settle();
        p.take(1, { kind: "color", before: "#000000", after: "#ff0000" });
        p.take(1, { kind: "color", before: "#ff0000", after: "#000000" });
        p.history.settle(); // back where it began: no step
      },
      [
        { op: "fontSize", id: 1, to: 16 },
        { op: "remove", id: 1 },
      ],
    ],
    [
      "a deletion is a step that puts the item back at its place",
      (p) => {
        p.take(1, added(1));
        p.take(1, { kind: "delete", item: text(1, "kept"), index: 3 });
      },
      [
        { op: "insert", item: text(1, "kept"), index: 3 },
        { op: "remove", id: 1 },
      ],
    ],
    [
      "changes the history made are no steps",
      (p) => {
        p.take(1, added(1));
        p.take(1, { kind: "move", before: at(0), after: at(5) }, "history");
        p.take(1, { kind: "text", before: "a", after: "b", session: 1 }, "history");
      },
      [{ op: "remove", id: 1 }],
    ],
    [
      "changes to an item whose adding is no step are none",
      (p) => p.take(3, { kind: "move", before: at(0), after: at(5) }),
      [],
    ],
  ])("%s", (_name, act, undone) => {
    const p = pageHistory();
    act(p);
    expect(p.undoAll()).toEqual(undone);
  });

  it("a control's run shows as a change once it is committed, as a save or undo commits it", () => {
    const p = pageHistory();
    p.take(1, added(1));
    const saved = p.history.beginSave();
    saved();
    p.take(1, { kind: "fontSize", before: 16, after: 30 });
    expect(p.history.modified).toBe(false);
    p.history.beginSave()();
    expect(p.history.state()).toMatchObject({ canUndo: true, modified: false });
    p.take(1, { kind: "color", before: "#000000", after: "#00ff00" });
    p.history.undo(); // commits the colour, then undoes it
    expect(p.history.state()).toMatchObject({ canRedo: true, modified: false });
  });

  it("an undo, and the changes it announces back, leave the redo tail as it was", () => {
    const p = pageHistory();
    p.take(1, added(1));
    p.take(1, { kind: "move", before: at(0), after: at(5) });
    p.history.undo();
    p.history.undo();
    expect(p.history.state()).toMatchObject({ canUndo: false, canRedo: true });
    p.history.redo();
    p.history.redo();
    expect(p.history.state()).toMatchObject({ canUndo: true, canRedo: false });
  });
});

describe("form field steps", () => {
  const field = (
    before: string | null,
    after: string | null,
  ): Extract<Step, { kind: "field" }> => ({
    kind: "field",
    name: "name",
    before,
    after,
  });

  it("merges what is typed in one focus of a field into one step, and undoes it whole", () => {
    const h = new History();
    h.recordField(field(null, "J"), 1);
    h.recordField(field("J", "Jo"), 1);
    h.recordField(field("Jo", "Joe"), 1);
    expect(h.length).toBe(1);
    expect(h.modified).toBe(true);
    expect(effectOf(h.undo()!, "undo")).toEqual({ op: "field", name: "name", to: null });
    expect(h.modified).toBe(false);
    expect(effectOf(h.redo()!, "redo")).toEqual({ op: "field", name: "name", to: "Joe" });
  });

  it("starts a new step at a new focus, another field, another record or a save", () => {
    const h = new History();
    h.recordField(field(null, "A"), 1);
    h.recordField(field("A", "AB"), 2);
    h.recordField({ ...field("x", "y"), name: "other" }, 2);
    h.recordField(field("AB", "ABC"), 2);
    h.savePoint();
    h.recordField(field("ABC", "ABCD"), 2);
    expect(h.length).toBe(5);
  });

  it("drops a step typed back to where the focus began, and records ticks one each", () => {
    const h = new History();
    h.recordField(field(null, "A"), 1);
    h.recordField(field("A", null), 1);
    expect(h.length).toBe(0);
    expect(h.modified).toBe(false);
    h.recordField(field("Off", "Yes"), -1);
    h.recordField(field("Yes", "Off"), -1);
    expect(h.length).toBe(2);
  });
});
