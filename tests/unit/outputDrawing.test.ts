import { describe, expect, it } from "vitest";
import type { DrawnSignature } from "../../page/src/core/drawing";
import { drawingContent, drawingKey } from "../../page/src/output/model/drawingStream";

const drawn = (over: Partial<DrawnSignature> = {}): DrawnSignature => ({
  strokes: [
    [
      { x: 0, y: 0 },
      { x: 6, y: 6 },
      { x: 12, y: 0 },
    ],
    [{ x: 20, y: 10 }],
  ],
  width: 22,
  height: 12,
  thickness: 2,
  ink: "black",
  ...over,
});

describe("a drawn signature in the file", () => {
  it("is stroked curves with round caps and joins, y turned upwards", () => {
    expect(drawingContent(drawn()).split("\n")).toEqual([
      "q",
      "1 J 1 j",
      "2 w",
      "0 G",
      "0 12 m",
      "3 9 l",
      "5 7 7 7 9 9 c",
      "12 12 l",
      // The click: a line of no length, a dot under round caps.
      "20 2 m",
      "20 2 l",
      "S",
      "Q",
    ]);
  });

  it.each([
    ["black", "0 G"],
    ["blue", "0.102 0.2 0.6 RG"],
  ] as const)("in %s ink sets %s", (ink, op) => {
    expect(drawingContent(drawn({ ink })).split("\n")[3]).toBe(op);
  });

  it("has no fill, image or miter join anywhere", () => {
    const content = drawingContent(drawn());
    expect(content).not.toMatch(/\b(f|F|f\*|B|b|Do|BI)\b/);
    expect(content).not.toMatch(/\b0 j\b/);
  });

  it("is told apart by its strokes, ink and pen, not by where it is placed", () => {
    expect(drawingKey(drawn())).toBe(drawingKey(drawn()));
    expect(drawingKey(drawn({ ink: "blue" }))).not.toBe(drawingKey(drawn()));
    expect(drawingKey(drawn({ thickness: 4 }))).not.toBe(drawingKey(drawn()));
  });
});
