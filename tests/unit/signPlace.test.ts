// Where a click puts a signature or mark, "the same place on every page", and
// the marks' own shapes.
import { describe, expect, it } from "vitest";
import { keptOnPage, samePlaceOnEveryPage } from "../../page/src/overlay/model/signaturePlace";
import { markDrawing, markHeight, MARKS } from "../../page/src/sign/marks";
import { inkBox } from "../../page/src/sign/model/strokes";

const LETTER = { width: 612, height: 792 };
const A4_TURNED = { width: 842, height: 595 };

describe("a click's place, kept on the page", () => {
  it.each([
    // click, box, where it goes
    [
      { left: 100, top: 200 },
      { width: 120, height: 40 },
      { left: 100, top: 200 },
    ],
    [
      { left: 600, top: 780 },
      { width: 120, height: 40 },
      { left: 492, top: 752 },
    ],
    [
      { left: -5, top: -5 },
      { width: 120, height: 40 },
      { left: 0, top: 0 },
    ],
    [
      { left: 300, top: 300 },
      { width: 700, height: 900 },
      { left: 0, top: 0 },
    ],
  ])("a click at %o of a box %o goes to %o", (at, size, want) => {
    expect(keptOnPage(at, size, LETTER)).toEqual(want);
  });
});

describe("the same place on every page", () => {
  it("is the same fractions of each page's size; a page not laid out gets none", () => {
    const at = { pageIndex: 1, left: 306, top: 594 };
    expect(samePlaceOnEveryPage(at, [LETTER, LETTER, A4_TURNED, null])).toEqual([
      { pageIndex: 0, left: 306, top: 594 },
      { pageIndex: 1, left: 306, top: 594 },
      { pageIndex: 2, left: 421, top: 446.25 },
    ]);
  });

  it("is nothing when the page clicked has no size", () => {
    expect(samePlaceOnEveryPage({ pageIndex: 2, left: 1, top: 1 }, [LETTER, null])).toEqual([]);
  });
});

describe("marks", () => {
  it.each(MARKS.map((m) => m.mark))("a %s's strokes fill its box exactly", (mark) => {
    const drawn = markDrawing(mark);
    const box = inkBox(drawn.strokes, drawn.thickness)!;
    expect(box.x).toBeCloseTo(0, 9);
    expect(box.y).toBeCloseTo(0, 9);
    expect(box.width).toBeCloseTo(drawn.width, 9);
    expect(box.height).toBeCloseTo(drawn.height, 9);
  });

  it("a tick and a cross are straight strokes meeting at round caps; a dot is one point", () => {
    expect(markDrawing("tick").strokes.map((s) => s.length)).toEqual([2, 2]);
    expect(markDrawing("tick").strokes[0]![1]).toEqual(markDrawing("tick").strokes[1]![0]);
    expect(markDrawing("cross").strokes.map((s) => s.length)).toEqual([2, 2]);
    expect(markDrawing("dot").strokes).toEqual([[{ x: 2.25, y: 2.25 }]]);
  });

  it("is sized by the text size in use", () => {
    expect(markHeight("tick", 20)).toBe(16);
    expect(markHeight("dot", 20)).toBe(9);
  });
});
