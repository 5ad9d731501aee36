import { PDFDocument } from "pdf-lib";
import { beforeAll, describe, expect, it } from "vitest";
import type { FaceInfo, FontHost, ShapedLine } from "../../page/src/core/fontHost";
import { composeDocument } from "../../page/src/output/compose";
import { COLOUR_EMOJI_MESSAGE, SaveRefusal } from "../../page/src/output/shapedText";
import type { TextSnapshot } from "../../page/src/output/model/snapshot";

const face = (id: string, color = false): FaceInfo => ({
  id,
  family: id,
  style: "Regular",
  postscriptName: id,
  format: "truetype",
  unitsPerEm: 1000,
  color,
});

/** A host whose every line is drawn by one face, one glyph per character;
 * `missing` and `color` say what it cannot draw. */
class StubHost implements FontHost {
  calls: string[] = [];
  constructor(
    private readonly missing: number[] = [],
    private readonly colour = false,
    private readonly facesMissing: number[] = [],
  ) {}
  async faces() {
    this.calls.push("faces");
    return { faces: [face("base"), face("emoji", this.colour)], missing: this.facesMissing };
  }
  async shape({ text }: { text: string }): Promise<ShapedLine> {
    this.calls.push("shape");
    const chars = [...text];
    let at = 0;
    const glyphs = chars.map((ch, i) => {
      const g = { gid: i + 1, cluster: at, ax: 500, ay: 0, dx: 0, dy: 0 };
      at += ch.length;
      return g;
    });
    const emoji = this.colour && /\p{Extended_Pictographic}/u.test(text);
    return {
      direction: "ltr",
      runs: [{ face: emoji ? "emoji" : "base", rtl: false, start: 0, end: text.length, glyphs }],
      missing: this.missing.filter((cp) => text.includes(String.fromCodePoint(cp))),
    };
  }
  async subset(): Promise<never> {
    this.calls.push("subset");
    throw new Error("not reached");
  }
}

let blank: Uint8Array = new Uint8Array();
beforeAll(async () => {
  const doc = await PDFDocument.create();
  doc.addPage([595, 842]);
  blank = await doc.save();
});

function item(text: string): TextSnapshot {
  return {
    type: "text",
    pageIndex: 0,
    left: 10,
    top: 10,
    fontPt: 12,
    color: "#000000",
    text,
  };
}

const uncovered = (shown: string, cp: string) =>
  `no installed font can draw “${shown}” (${cp}). Install a font that covers it.`;

describe("a save that cannot be written as shown", () => {
  it.each([
    ["a Latin letter", ["Łukasz"], new StubHost([0x141]), uncovered("Ł", "U+0141")],
    [
      "a character beyond the BMP",
      ["ok", "x\u{13000}"],
      new StubHost([0x13000]),
      uncovered("\u{13000}", "U+13000"),
    ],
    [
      "the first uncovered one in typed order",
      ["a中b\u0e01"],
      new StubHost([0x0e01, 0x4e2d]),
      uncovered("中", "U+4E2D"),
    ],
    [
      "one the face list names",
      ["Ωmega"],
      new StubHost([], false, [0x3a9]),
      uncovered("Ω", "U+03A9"),
    ],
    ["a colour emoji", ["Thanks 😀"], new StubHost([], true), COLOUR_EMOJI_MESSAGE],
  ])("is refused before anything is embedded: %s", async (_name, texts, host, message) => {
    const failure = await composeDocument(blank, texts.map(item), 1, { fonts: host }).catch(
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(SaveRefusal);
    expect((failure as Error).message).toBe(message);
    expect(host.calls).not.toContain("subset");
  });

  it("does not ask for fonts when every item is WinAnsi", async () => {
    const host = new StubHost();
    const bytes = await composeDocument(
      blank,
      [item("Café €5 — “quoted”"), item("line\nbreak")],
      1,
      { fonts: host },
    );
    expect(host.calls).toEqual([]);
    const doc = await PDFDocument.load(bytes);
    expect(doc.getPage(0).node.Resources()?.toString()).toContain("/Helvetica");
  });

  it("says so plainly when no fonts are at hand", async () => {
    await expect(composeDocument(blank, [item("Żółć")], 1)).rejects.toThrow(/host's fonts/);
  });
});
