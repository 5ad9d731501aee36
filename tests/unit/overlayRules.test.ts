import { describe, expect, it } from "vitest";
import {
  deleteKeyRemovesItem,
  type DeleteKeyContext,
} from "../../page/src/overlay/model/deleteKey";
import { controlValueForFontSize, usableFontSize } from "../../page/src/core/fontSize";
import { flattenText, type TextPiece } from "../../page/src/overlay/model/itemText";

describe("Delete and Backspace remove the selected item only when nothing else takes them", () => {
  const base: DeleteKeyContext = {
    key: "Delete",
    hasSelection: true,
    itemEditing: false,
    itemFocused: false,
    focusInField: false,
  };
  it.each<[string, Partial<DeleteKeyContext>, boolean]>([
    ["Delete with a picture selected", {}, true],
    ["Backspace with a picture selected", { key: "Backspace" }, true],
    ["another key", { key: "x" }, false],
    ["a lower-case name is not the key", { key: "delete" }, false],
    ["nothing selected", { hasSelection: false }, false],
    ["the selected text is being edited", { itemEditing: true }, false],
    // Reached by Tab (or left by Escape), not being edited: the keys act on the item.
    ["the selected text has the focus", { itemFocused: true, focusInField: true }, true],
    ["Backspace on the focused text", { key: "Backspace", itemFocused: true }, true],
    [
      "the focused text is being edited",
      { itemFocused: true, itemEditing: true, focusInField: true },
      false,
    ],
    ["Backspace while the text is being edited", { key: "Backspace", itemEditing: true }, false],
    ["the focus is in the size field", { focusInField: true }, false],
    ["Backspace with the focus in a field", { key: "Backspace", focusInField: true }, false],
  ])("%s", (_name, change, expected) => {
    expect(deleteKeyRemovesItem({ ...base, ...change })).toBe(expected);
  });
});

describe("font sizes", () => {
  it.each([
    ["16", 16],
    ["12.5", 12.5],
    ["300", 300],
    ["", null],
    ["  ", null],
    ["0", null],
    ["-4", null],
    ["abc", null],
  ])("the size control's %j is usable as %j", (value, size) => {
    expect(usableFontSize(value)).toBe(size);
  });

  it.each([
    [12.5, 13],
    [12.49, 12],
    [13.5, 14],
    [16, 16],
    [0.5, 1],
    [Number.NaN, null],
  ])("a text of %j pt shows %j in the control (halves up)", (size, shown) => {
    expect(controlValueForFontSize(size)).toBe(shown);
  });
});

describe("a text item's lines", () => {
  const t = (data: string): TextPiece => ({ kind: "text", data });
  const br: TextPiece = { kind: "break" };
  const block = (...children: TextPiece[]): TextPiece => ({ kind: "block", children });
  it.each<[string, TextPiece[], string]>([
    ["plain text", [t("Type here")], "Type here"],
    ["newline in the text", [t("Hello\nWorld")], "Hello\nWorld"],
    ["split text nodes", [t("Hello"), t("\n"), t("World")], "Hello\nWorld"],
    ["a trailing newline is the caret's placeholder", [t("Hello\n")], "Hello"],
    ["a trailing break is the caret's placeholder", [t("Hello"), br], "Hello"],
    ["a newline typed at the end, with its placeholder", [t("Hello"), t("\n"), t("\n")], "Hello\n"],
    [
      "the web view's own line break then typed text",
      [t("Hello"), t("\n"), t("World\n")],
      "Hello\nWorld",
    ],
    ["two newlines in one node at the end", [t("a\n\n")], "a\n"],
    ["a break between texts is a newline", [t("a"), br, t("b")], "a\nb"],
    ["two trailing breaks: one empty line", [t("a"), br, br], "a\n"],
    ["an emptied text with its placeholder", [br], ""],
    ["nothing", [], ""],
    ["empty text nodes are ignored", [t("a\n"), t(""), t("")], "a"],
    ["a break that ends a block is its placeholder", [block(t("a"), br), t("b")], "a\nb"],
    ["a break inside a block still breaks", [block(t("a"), br, t("b"))], "a\nb"],
    ["a block after text starts a line", [t("Hello"), block(t("World"))], "Hello\nWorld"],
    ["blocks are lines", [block(t("a")), block(t("b"))], "a\nb"],
    ["an empty block is an empty line", [block(t("a")), block(br), block(t("b"))], "a\n\nb"],
    ["text after a block starts a line", [block(t("a")), t("b")], "a\nb"],
    ["spaces are kept", [t("  a  b ")], "  a  b "],
  ])("%s", (_name, pieces, text) => {
    expect(flattenText(pieces)).toBe(text);
  });
});
