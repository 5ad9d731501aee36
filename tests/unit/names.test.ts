import { describe, expect, it } from "vitest";
import { fileNameOf } from "../../page/src/core/names";

describe("file name of a path", () => {
  it.each([
    ["/home/ana/forms/claim.pdf", "claim.pdf"],
    ["C:\\Users\\Ana\\Claim.PDF", "Claim.PDF"],
    ["C:\\Users\\Ana/mixed/form 2.pdf", "form 2.pdf"],
    ["/data/reports\\q3.pdf", "q3.pdf"],
    ["relative.pdf", "relative.pdf"],
    ["/trailing/", ""],
    ["/home/ana/résumé — final.pdf", "résumé — final.pdf"],
  ])("%s → %s", (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});
