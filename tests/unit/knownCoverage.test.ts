// The faces of a text answered from earlier answers only where the host's
// answer is certain: its characters were all drawn by the best face alone.
import { expect, it } from "vitest";
import type { FaceList } from "../../page/src/core/fontHost";
import { knownCoverage } from "../../page/src/core/knownCoverage";

const face = (id: string) => ({ id, unitsPerEm: 1000 }) as unknown as FaceList["faces"][number];

/** A host whose best face draws Latin letters and spaces; CJK falls back. */
function host() {
  const asked: string[] = [];
  const ask = async ({ family, text }: { family: string; text: string }): Promise<FaceList> => {
    asked.push(`${family}:${text}`);
    const cjk = /[\u4e00-\u9fff]/.test(text);
    const missing = [...text].filter((c) => c === "\u{1f600}").map((c) => c.codePointAt(0)!);
    return {
      faces: cjk ? [face(`${family}-best`), face("cjk")] : [face(`${family}-best`)],
      missing,
    };
  };
  return { asked, ask };
}

it.each([
  { name: "a text of characters seen", texts: ["Vel", "Vell", "lel"], asked: ["Vel"] },
  { name: "a new character", texts: ["Vel", "Velo"], asked: ["Vel", "Velo"] },
  { name: "characters seen with a fallback", texts: ["V東", "V"], asked: ["V東", "V"] },
  {
    name: "characters seen with one missing",
    texts: ["a\u{1f600}", "a"],
    asked: ["a\u{1f600}", "a"],
  },
])("asks the host again only when unsure: $name", async ({ texts, asked }) => {
  const h = host();
  const faces = knownCoverage(h.ask);
  for (const text of texts) {
    const answer = await faces({ family: "Helvetica", text });
    expect(answer).toEqual(await h.ask({ family: "Helvetica", text }));
    h.asked.pop();
  }
  expect(h.asked).toEqual(asked.map((t) => `Helvetica:${t}`));
});

it("keeps what it knows apart by family", async () => {
  const h = host();
  const faces = knownCoverage(h.ask);
  await faces({ family: "Helvetica", text: "ab" });
  expect((await faces({ family: "Times", text: "ab" })).faces[0]!.id).toBe("Times-best");
  expect(h.asked).toEqual(["Helvetica:ab", "Times:ab"]);
});
