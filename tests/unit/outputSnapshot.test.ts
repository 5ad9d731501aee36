// The save's input is built from the same item records undo and the journal
// keep: the places and sizes in page units (fractions too), never a second
// reading of the elements.
import { describe, expect, it } from "vitest";
import type { ItemRecord } from "../../page/src/core/itemRecord";
import { snapshotItems } from "../../page/src/output/model/snapshot";

const PICTURE = new Uint8Array([1, 2, 3]);
const bytesOf = (key: string) => (key === "k1" ? PICTURE : null);

const text = (over: Partial<Extract<ItemRecord, { type: "text" }>> = {}): ItemRecord => ({
  id: 1,
  pageIndex: 0,
  type: "text",
  box: { left: 10.25, top: 20.75, width: 80.5, height: 18 },
  text: "Hello\nthere",
  fontPt: 14.5,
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
    const drawn = snapshotItems({ records: [picture(), text()] }, bytesOf);
    expect(drawn).toEqual([
      {
        type: "image",
        pageIndex: 0,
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
        left: 10.25,
        top: 20.75,
        fontPt: 14.5,
        color: "#112233",
        text: "Hello\nthere",
        width: 80.5,
        height: 18,
      },
    ]);
  });

  it.each([0, -3, Number.NaN])(
    "draws a text without a usable size (%s) at the default 12",
    (fontPt) => {
      const [drawn] = snapshotItems({ records: [text({ fontPt })] }, bytesOf);
      expect(drawn).toMatchObject({ type: "text", fontPt: 12 });
    },
  );

  it.each([
    ["a picture whose bytes are gone", picture({ pictureKey: "gone" }), /no longer in memory/],
  ])("refuses %s", (_, record, message) => {
    expect(() => snapshotItems({ records: [record] }, bytesOf)).toThrow(message);
  });
});
