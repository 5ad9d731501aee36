// A text item's text: the editable element inside the item, which the web view
// keeps plain text with "\n" line breaks (contenteditable="plaintext-only" in
// an element that preserves line breaks), and reading and writing that text.
import { flattenText, type TextPiece } from "./model/itemText";
import type { OverlayItem, TextItem } from "../state";

const BLOCK_TAGS = new Set([
  "DIV",
  "P",
  "LI",
  "UL",
  "OL",
  "PRE",
  "BLOCKQUOTE",
  "H1",
  "H2",
  "H3",
  "H4",
  "H5",
  "H6",
  "TABLE",
  "TR",
  "SECTION",
  "ARTICLE",
  "HEADER",
  "FOOTER",
]);

function piecesOf(parent: Node, into: TextPiece[] = []): TextPiece[] {
  for (const node of Array.from(parent.childNodes)) {
    if (node.nodeType === Node.TEXT_NODE) {
      into.push({ kind: "text", data: (node as Text).data });
    } else if (node instanceof Element) {
      if (node.tagName === "BR") into.push({ kind: "break" });
      else if (BLOCK_TAGS.has(node.tagName)) into.push({ kind: "block", children: piecesOf(node) });
      else piecesOf(node, into);
    }
  }
  return into;
}

/** Creates the element a text item's text is typed in. WebKit types a line
 * break as "\n" only where lines wrap as typed (pre-wrap, set by the class;
 * the item's own width keeps them from wrapping at the page's edge). */
export function createTextEditor(doc: Document): HTMLDivElement {
  const editor = doc.createElement("div");
  editor.className = "text-body";
  editor.contentEditable = "plaintext-only";
  editor.spellcheck = false;
  editor.setAttribute("role", "textbox");
  editor.setAttribute("aria-multiline", "true");
  return editor;
}

/** The element that takes the keyboard focus for the item: a text's editor,
 * a picture's own element. */
export function focusTargetOf(item: OverlayItem): HTMLElement {
  return item.type === "text" ? item.editor : item.el;
}

/** The item's text as the user sees it: lines joined by "\n". Every reader of
 * a text item's text goes through this. Line breaks and blocks that reach the
 * editor another way than typing still count as lines. */
export function readItemText(item: TextItem): string {
  return flattenText(piecesOf(item.editor));
}

/** Makes `edited` run once after each edit of the text, typed, pasted or
 * dropped (each step of a composition too: the text shows it). */
export function attachTextEditing(editor: HTMLElement, edited: () => void): void {
  editor.addEventListener("input", edited);
}

/** Replaces the item's text with `text` (lines joined by "\n"); readItemText
 * gives `text` back. */
export function writeItemText(item: TextItem, text: string): void {
  const editor = item.editor;
  const doc = editor.ownerDocument;
  // A final line break shows no line of its own: a second one gives the last
  // (empty) line its place, as typing it would. An empty text keeps a line for the caret.
  editor.replaceChildren(
    text === ""
      ? doc.createElement("br")
      : doc.createTextNode(text.endsWith("\n") ? `${text}\n` : text),
  );
}
