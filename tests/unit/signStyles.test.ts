import { describe, expect, it } from "vitest";
import type { FaceList } from "../../page/src/core/fontHost";
import { chooseStyles, styleCovers } from "../../page/src/sign/model/styles";

const face = (family: string) => ({
  id: family,
  family,
  style: "Regular",
  postscriptName: family.replace(/ /g, ""),
  format: "cff" as const,
  unitsPerEm: 1000,
  color: false,
});
const answer = (families: string[], missing: number[] = []): FaceList => ({
  faces: families.map(face),
  missing,
});

describe("a style covers a name", () => {
  it.each([
    ["its own face alone", "Kaushan Script", answer(["Kaushan Script"]), true],
    ["the family named in another case", "Z003", answer(["z003"]), true],
    [
      "a fallback face for one letter",
      "Dancing Script",
      answer(["Dancing Script", "Noto Sans"]),
      false,
    ],
    ["another family instead (not installed)", "Kaushan Script", answer(["DejaVu Sans"]), false],
    ["a letter no face has", "Z003", answer(["Z003"], [0x1ec7]), false],
    ["no face at all", "Z003", answer([]), false],
  ])("with %s: %s", (_, family, faces, covers) => {
    expect(styleCovers(family, faces)).toBe(covers);
  });
});

describe("the styles offered for a typed name", () => {
  // What the host answers for each style, by name: Z003 covers Latin,
  // Latin Extended-A, Greek and Cyrillic; Kaushan Script Latin Extended-A;
  // Dancing Script Latin-1 only; none covers Vietnamese.
  const hosts: Record<string, Record<string, FaceList>> = {
    "Jan Novák": {
      Z003: answer(["Z003"]),
      "Kaushan Script": answer(["Kaushan Script"]),
      "Dancing Script": answer(["Dancing Script"]),
    },
    "Łukasz Żółć": {
      Z003: answer(["Z003"]),
      "Kaushan Script": answer(["Kaushan Script"]),
      "Dancing Script": answer(["Dancing Script", "DejaVu Sans"]),
    },
    Γιώργος: {
      Z003: answer(["Z003"]),
      "Kaushan Script": answer(["Kaushan Script", "DejaVu Sans"]),
      "Dancing Script": answer(["Dancing Script", "DejaVu Sans"]),
    },
    "Nguyễn Văn An": {
      Z003: answer(["Z003", "DejaVu Sans"]),
      "Kaushan Script": answer(["Kaushan Script", "DejaVu Sans"]),
      "Dancing Script": answer(["Dancing Script", "DejaVu Sans"]),
    },
  };
  it.each([
    ["Jan Novák", ["Z003", "Kaushan Script", "Dancing Script"]],
    ["Łukasz Żółć", ["Z003", "Kaushan Script"]],
    ["Γιώργος", ["Z003"]],
  ])("%s: %j", (name, families) => {
    const choice = chooseStyles(name, new Map(Object.entries(hosts[name]!)));
    expect(choice.kind).toBe("styles");
    if (choice.kind === "styles") expect(choice.styles.map((s) => s.family)).toEqual(families);
  });

  it("none covering the name is said plainly, with the plain face", () => {
    const choice = chooseStyles("Nguyễn Văn An", new Map(Object.entries(hosts["Nguyễn Văn An"]!)));
    expect(choice).toEqual({
      kind: "plain",
      message:
        "No handwriting style has every letter of “Nguyễn Văn An”, so it is shown in the plain face.",
    });
  });

  it("a style the host could not be asked about is not offered", () => {
    const choice = chooseStyles("Jan", new Map([["Z003", undefined]]));
    expect(choice.kind).toBe("plain");
  });

  it("an empty name offers every style that answered, with nothing to say", () => {
    expect(chooseStyles(" ", new Map()).kind).toBe("styles");
  });
});
