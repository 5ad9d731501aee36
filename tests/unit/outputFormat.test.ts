import { describe, expect, it } from "vitest";
import { parseHexColor } from "../../page/src/output/model/color";
import { proposedOutputPath } from "../../page/src/output/model/outputPath";

describe("parseHexColor", () => {
  // text, red, green, blue (in 255ths)
  it.each([
    ["#111111", 17, 17, 17],
    ["#ff8000", 255, 128, 0],
    ["#00FFaa", 0, 255, 170],
    ["#000000", 0, 0, 0],
    ["#ffffff", 255, 255, 255],
    // reading stops at the first character that is not a hexadecimal digit
    ["#12zz56", 0, 0, 0x12],
    ["#abcdefX", 0xab, 0xcd, 0xef],
    // no leading hex digit: black
    ["#", 0, 0, 0],
    ["", 0, 0, 0],
    ["#zzzzzz", 0, 0, 0],
    ["red", 0, 0, 0],
  ])("%j gives (%i, %i, %i)/255", (text, r, g, b) => {
    const c = parseHexColor(text);
    expect(c.r).toBeCloseTo(r / 255, 12);
    expect(c.g).toBeCloseTo(g / 255, 12);
    expect(c.b).toBeCloseTo(b / 255, 12);
  });

  it("gives exactly 17/255 for each component of #111111", () => {
    expect(parseHexColor("#111111")).toEqual({ r: 17 / 255, g: 17 / 255, b: 17 / 255 });
  });
});

describe("proposedOutputPath", () => {
  it.each([
    ["Claim.PDF", "Claim-completed.pdf"],
    ["notes.txt", "notes.txt-completed.pdf"],
    ["form.pdf.pdf", "form.pdf-completed.pdf"],
    ["/home/ana/Tax Return.pdf", "/home/ana/Tax Return-completed.pdf"],
    ["C:\\Users\\ana\\scan.Pdf", "C:\\Users\\ana\\scan-completed.pdf"],
    ["archive.pdf.bak", "archive.pdf.bak-completed.pdf"],
    [".pdf", "-completed.pdf"],
    ["", "-completed.pdf"],
  ])("%j proposes %j", (source, proposed) => {
    expect(proposedOutputPath(source)).toBe(proposed);
  });
});
