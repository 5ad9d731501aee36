// A text item's text: reading it, and keeping what the user types plain text
// with "\n" line breaks and the delete handle out of it.
import { flattenText, type TextPiece } from "./model/itemText";
import type { TextItem } from "../state";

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

function isHandle(node: Node): boolean {
  return node instanceof HTMLElement && node.classList.contains("handle");
}

function piecesOf(parent: Node, into: TextPiece[] = []): TextPiece[] {
  for (const node of Array.from(parent.childNodes)) {
    if (node.nodeType === Node.TEXT_NODE) {
      into.push({ kind: "text", data: (node as Text).data });
    } else if (node instanceof Element && !isHandle(node)) {
      if (node.tagName === "BR") into.push({ kind: "break" });
      else if (BLOCK_TAGS.has(node.tagName)) into.push({ kind: "block", children: piecesOf(node) });
      else piecesOf(node, into);
    }
  }
  return into;
}

/** The item's text as the user sees it: lines joined by "\n", without the delete
 * handle. Every reader of a text item's text goes through this. */
export function readItemText(item: TextItem): string {
  return flattenText(piecesOf(item.el));
}

/** The selection's first range when it lies inside `el`. */
function rangeInside(el: HTMLElement): Range | null {
  const sel = el.ownerDocument.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const range = sel.getRangeAt(0);
  return el.contains(range.commonAncestorContainer) ? range : null;
}

/** Shrinks a range of the element's content so that it ends before the handle. */
function clampBeforeHandle(range: Range, el: HTMLElement, handle: HTMLElement): void {
  if (handle.parentNode !== el) return;
  const beforeHandle = el.ownerDocument.createRange();
  beforeHandle.setStartBefore(handle);
  beforeHandle.collapse(true);
  if (range.compareBoundaryPoints(Range.END_TO_END, beforeHandle) > 0) range.setEndBefore(handle);
  if (range.compareBoundaryPoints(Range.START_TO_START, beforeHandle) > 0) {
    range.setStartBefore(handle);
  }
}

function hasTextAfter(node: Node): boolean {
  for (let n = node.nextSibling; n; n = n.nextSibling) {
    if (isHandle(n)) continue;
    if (n.nodeType === Node.TEXT_NODE && (n as Text).data === "") continue;
    return true;
  }
  return false;
}

function hasContentBefore(handle: Node): boolean {
  for (let n = handle.previousSibling; n; n = n.previousSibling) {
    if (n.nodeType === Node.TEXT_NODE && (n as Text).data === "") continue;
    return true;
  }
  return false;
}

function collapsedAt(node: Node, offset: number): Range {
  const range = node.ownerDocument!.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  return range;
}

function placeCaretAfter(node: Node): void {
  const sel = node.ownerDocument?.getSelection();
  if (!sel) return;
  const range = node.ownerDocument!.createRange();
  range.setStartAfter(node);
  range.collapse(true);
  sel.removeAllRanges();
  sel.addRange(range);
}

/** Replaces the selected part of the element's text with plain `text`; false
 * when the selection is not in the element (nothing is done). */
export function insertPlainText(
  el: HTMLElement,
  handle: HTMLElement,
  text: string,
  range: Range | null = rangeInside(el),
): boolean {
  if (!range) return false;
  clampBeforeHandle(range, el, handle);
  range.deleteContents();
  if (text === "") {
    if (handle.parentNode === el && !hasContentBefore(handle)) {
      // An empty text keeps a line for the caret: the placeholder line break
      // the web view itself puts into an emptied editable element.
      el.insertBefore(el.ownerDocument.createElement("br"), handle);
      placeCaretAt(collapsedAt(el, 0));
      return true;
    }
    placeCaretAt(range);
    return true;
  }
  const node = el.ownerDocument.createTextNode(text);
  range.insertNode(node);
  if (text.endsWith("\n") && node.parentNode === el && !hasTextAfter(node)) {
    // A line break that ends the text shows no line of its own; like the web
    // view's own line break, add a second one for the caret to stand before.
    const placeholder = el.ownerDocument.createTextNode("\n");
    el.insertBefore(placeholder, node.nextSibling);
    placeCaretAt(collapsedAt(placeholder, 0));
    return true;
  }
  placeCaretAfter(node);
  return true;
}

function placeCaretAt(range: Range): void {
  const sel = range.startContainer.ownerDocument?.getSelection();
  if (!sel) return;
  range.collapse(true);
  sel.removeAllRanges();
  sel.addRange(range);
}

/** Puts the handle back as the element's last child if editing moved or removed it. */
function keepHandleLast(el: HTMLElement, handle: HTMLElement): void {
  if (el.lastChild !== handle) el.appendChild(handle);
}

/** The range an edit acts on: the selection when it spans something, else the
 * range the web view names (the character a deletion takes, say). */
function editRange(el: HTMLElement, e: InputEvent): Range | null {
  const selected = rangeInside(el);
  if (selected && !selected.collapsed) return selected;
  const named = e.getTargetRanges()[0];
  if (!named) return selected;
  const range = el.ownerDocument.createRange();
  range.setStart(named.startContainer, named.startOffset);
  range.setEnd(named.endContainer, named.endOffset);
  return range;
}

/** Plain text of pasted or dropped data, with "\r\n" and "\r" as "\n". */
function plainTextOf(data: DataTransfer | null): string {
  return (data?.getData("text/plain") ?? "").replace(/\r\n?/g, "\n");
}

/** Makes the element's editing produce plain text with "\n" line breaks and
 * leave the delete handle alone. `edited` runs once after each edit of the
 * text: the web view's own (announced by "input") and the ones made here. */
export function attachTextEditing(el: HTMLElement, handle: HTMLElement, edited: () => void): void {
  /** An edit made here rather than by the web view, which announces nothing. */
  const editHere = (text: string, range: Range | null = rangeInside(el)) => {
    if (insertPlainText(el, handle, text, range)) edited();
  };
  el.addEventListener("beforeinput", (e) => {
    const target = editRange(el, e);
    const touchesHandle =
      target !== null && handle.parentNode === el && target.intersectsNode(handle);
    switch (e.inputType) {
      case "insertParagraph":
        // A new paragraph would be a block element; a line break in this
        // white-space-preserving element is a "\n" in the text (the web view's
        // own line break, so undo keeps working).
        e.preventDefault();
        if (touchesHandle) insertPlainText(el, handle, "", target);
        if (!el.ownerDocument.execCommand("insertLineBreak")) editHere("\n");
        return;
      case "insertFromPaste":
      case "insertFromDrop":
      case "insertFromYank":
        // Pasting is handled by the paste event; anything else arriving as
        // markup is taken as its plain text.
        e.preventDefault();
        editHere(plainTextOf(e.dataTransfer), target);
        return;
    }
    // The web view will not edit a selection that takes in the handle (it is not
    // editable): edit the text before the handle instead.
    if (touchesHandle) {
      e.preventDefault();
      const data = e.inputType.startsWith("insert") ? (e.data ?? plainTextOf(e.dataTransfer)) : "";
      editHere(data, target);
    }
  });
  // WebKit refuses to delete a selection that takes in the handle without
  // offering the edit first, so the deletion keys are handled here too.
  el.addEventListener("keydown", (e) => {
    if (e.key !== "Backspace" && e.key !== "Delete") return;
    const selected = rangeInside(el);
    if (!selected || selected.collapsed || handle.parentNode !== el) return;
    if (!selected.intersectsNode(handle)) return;
    e.preventDefault();
    editHere("", selected);
  });
  // Copying or cutting takes the selected text alone, never the handle's glyph.
  const copySelection = (e: ClipboardEvent, cut: boolean) => {
    const selected = rangeInside(el);
    if (!selected || selected.collapsed || !e.clipboardData) return;
    const range = selected.cloneRange();
    clampBeforeHandle(range, el, handle);
    e.preventDefault();
    e.clipboardData.setData("text/plain", range.toString());
    if (cut) editHere("", range);
  };
  el.addEventListener("copy", (e) => copySelection(e, false));
  el.addEventListener("cut", (e) => copySelection(e, true));
  el.addEventListener("paste", (e) => {
    e.preventDefault();
    editHere(plainTextOf(e.clipboardData));
  });
  el.addEventListener("input", () => {
    keepHandleLast(el, handle);
    edited();
  });
}

/** Replaces the item's text with `text` (lines joined by "\n"), keeping its
 * delete handle last; readItemText gives `text` back. */
export function writeItemText(item: TextItem, text: string): void {
  const el = item.el;
  const handle = el.querySelector(":scope > .handle");
  for (const node of Array.from(el.childNodes)) if (node !== handle) node.remove();
  const doc = el.ownerDocument;
  // A final line break shows no line of its own: a second one gives the last
  // (empty) line its place, as typing it would. An empty text keeps a line for the caret.
  const content =
    text === ""
      ? doc.createElement("br")
      : doc.createTextNode(text.endsWith("\n") ? `${text}\n` : text);
  el.insertBefore(content, handle);
}
