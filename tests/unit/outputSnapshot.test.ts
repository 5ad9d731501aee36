// The save's input is built from the same item records undo and the journal
// keep: the places and sizes as the items' styles hold them (fractions too),
// never a second reading of the elements.
import { describe, expect, it } from "vitest";
import type { ItemRecord, LayerSize } from "../../page/src/core/itemRecord";
import { snapshotItems } from "../../page/src/output/model/snapshot";

const LAYERS = new Map<number, LayerSize>([[0, { width: 612.5, height: 792.25 }]]);
const PICTURE = new Uint8Array([1, 2, 3]);
const bytesOf = (key: string) => (key === "k1" ? PICTURE : null);

const text = (over: Partial<Extract<ItemRecord, { type: "text" }>> = {}): ItemRecord => ({
  id: 1,
  pageIndex: 0,
  type: "text",
  box: { left: 10.25, top: 20.75, width: 80.5, height: 18 },
  text: "Hello\nthere",
  fontPx: 14.5,
  color: "#112233",
  ...over,
});

const picture = (over: Partial<Extract<ItemRecord, { type: "image" }>> = {}): ItemRecord => ({
  id: 2,
  pageIndex: 0,
  type: "image",
  box: { left: 40.5, top: 60.125, width: 120.75, height: 90.5 },
  pictureKey: "k1",
  isPng: true,
  ...over,
});

describe("the save's input", () => {
  it("keeps each record's place, size, text and picture, in list order", () => {
    const drawn = snapshotItems({ records: [picture(), text()], layers: LAYERS }, bytesOf);
    expect(drawn).toEqual([
      {
        type: "image",
        pageIndex: 0,
        layerWidth: 612.5,
        layerHeight: 792.25,
        left: 40.5,
        top: 60.125,
        width: 120.75,
        height: 90.5,
        bytes: PICTURE,
        isPng: true,
      },
      {
        type: "text",
        pageIndex: 0,
        layerWidth: 612.5,
        layerHeight: 792.25,
        left: 10.25,
        top: 20.75,
        fontPx: 14.5,
        color: "#112233",
        text: "Hello\nthere",
        width: 80.5,
        height: 18,
      },
    ]);
  });

  it.each([0, -3, Number.NaN])(
    "draws a text without a usable size (%s) at the default 16",
    (fontPx) => {
      const [drawn] = snapshotItems({ records: [text({ fontPx })], layers: LAYERS }, bytesOf);
      expect(drawn).toMatchObject({ type: "text", fontPx: 16 });
    },
  );

  it.each([
    ["an item on a page that is not shown", text({ pageIndex: 3 }), /Page 4 is not shown/],
    ["a picture whose bytes are gone", picture({ pictureKey: "gone" }), /no longer in memory/],
  ])("refuses %s", (_, record, message) => {
    expect(() => snapshotItems({ records: [record], layers: LAYERS }, bytesOf)).toThrow(message);
  });
});
