// The host's start-up answer about journals, checked, and the times and
// questions the page words from it.
import { describe, expect, it } from "vitest";
import {
  readRecoveryStart,
  restoreQuestion,
  whenWritten,
} from "../../page/src/recovery/model/recoveryText";

const journal = {
  offer: 3,
  source: "/home/u/Forms/tax return.pdf",
  size: 10,
  sha256: "0".repeat(64),
  writtenAt: new Date(2026, 11, 16, 14, 32, 50).getTime(),
  body: "{}",
};

describe("when a journal was written, in local time", () => {
  it.each([
    ["the same day", new Date(2026, 11, 16, 23, 59), "14:32"],
    ["another day this year", new Date(2026, 11, 17, 0, 1), "16 Dec 14:32"],
    ["another year", new Date(2027, 0, 2, 9, 0), "16 Dec 2026 14:32"],
  ])("%s", (_case, now, shown) => {
    expect(whenWritten(journal.writtenAt, now)).toBe(shown);
  });
});

it("asks to restore by the document's name and time; Restore is the default, closing keeps", () => {
  const q = restoreQuestion(journal, new Date(2026, 11, 16, 15, 0));
  expect(q.message).toBe("Restore unsaved changes to “tax return.pdf” from 14:32?");
  expect(q.buttons).toEqual(["Restore", "Discard", "Keep for Later"]);
  expect(q.buttons[q.default]).toBe("Restore");
  expect(q.buttons[q.cancel]).toBe("Keep for Later");
  expect(q.detail).toContain(journal.source);
});

describe("the host's start-up answer", () => {
  it("keeps only well-formed journals and set-aside files", () => {
    const read = readRecoveryStart({
      crashes: 1,
      current: journal,
      left: [
        journal,
        { ...journal, size: "10" },
        null,
        { ...journal, source: "" },
        { ...journal, offer: undefined },
        { ...journal, offer: "3" },
      ],
      setAside: [{ file: "x.damaged-1", reason: "The recovery file is damaged: …" }, { file: 1 }],
      folder: "/state/velloria",
    });
    expect(read).toEqual({
      crashes: 1,
      current: journal,
      left: [journal],
      setAside: [{ file: "x.damaged-1", reason: "The recovery file is damaged: …" }],
      folder: "/state/velloria",
    });
  });

  it.each([null, "text", { crashes: "1", left: [] }, { crashes: 0 }])("refuses %j", (answer) => {
    expect(readRecoveryStart(answer)).toBeNull();
  });

  it("takes a malformed current journal as none", () => {
    expect(
      readRecoveryStart({ crashes: 2, current: { source: "/a.pdf" }, left: [] })?.current,
    ).toBeNull();
  });
});
