import { describe, expect, it } from "vitest";
import {
  balancingWrap,
  combineBalances,
  graphicsStateBalance,
} from "../../page/src/output/model/contentBalance";

const bytes = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);

describe("graphicsStateBalance", () => {
  // content, lowest depth, final depth
  it.each([
    ["q 1 0 0 1 5 5 cm Q", 0, 0],
    ["", 0, 0],
    ["Q", -1, -1],
    ["q q Q", 0, 1],
    ["Q q q Q Q Q q", -2, -1],
    ["q\nQ\rQ\tQ", -2, -2],
    // operators glued to delimiters still count
    ["q[(a)]TJ Q", 0, 0],
    ["(x)Tj Q/F1 12 Tf", -1, -1],
    // not operators: strings, hex strings, names, comments, longer words
    ["(q Q \\) Q (nested Q) Q) Tj", 0, 0],
    ["<51> Tj <</Q 1>> BDC EMC", 0, 0],
    ["/Q gs /q Do", 0, 0],
    ["% Q Q Q\nq", 0, 1],
    ["Qx qq QQ Tq", 0, 0],
    // inline image data may hold any bytes, "Q" among them
    ["q BI /W 2 /H 1 /BPC 8 /CS /G ID QQ EI Q", 0, 0],
    ["BI /W 1 /H 1 ID \x00Q\xff EI Q", -1, -1],
    // an unterminated string or image hides the rest
    ["q (never closed Q Q", 0, 1],
    ["BI ID Q Q", 0, 0],
  ])("%j: lowest %i, final %i", (content, lowest, final) => {
    expect(graphicsStateBalance(bytes(content))).toEqual({ lowest, final });
  });
});

describe("combineBalances and balancingWrap", () => {
  it("follows the depth across streams drawn one after another", () => {
    // pdf-lib's own "q", a page that pops one state too many, pdf-lib's "Q"
    const parts = ["q", "q Q Q Q", "Q"].map((t) => graphicsStateBalance(bytes(t)));
    expect(combineBalances(parts)).toEqual({ lowest: -2, final: -2 });
  });

  // lowest, final, states to push before, states to pop after
  it.each([
    [0, 0, 0, 0],
    [-1, -1, 1, 0],
    [0, 2, 0, 2],
    [-2, 1, 2, 3],
    [-3, -1, 3, 2],
  ])("lowest %i, final %i: push %i, pop %i", (lowest, final, push, pop) => {
    expect(balancingWrap({ lowest, final })).toEqual({ push, pop });
    // wrapped, the content never pops below its start and ends where it began
    expect(lowest + push).toBeGreaterThanOrEqual(0);
    expect(push + final - pop).toBe(0);
  });
});
