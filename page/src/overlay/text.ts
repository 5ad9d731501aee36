// A text item's text: reading it, and keeping what the user types plain text
// with "\n" line breaks and the delete handle out of it.
import { flattenText, type TextPiece } from "../core/itemText";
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
  const handleStart = el.ownerDocument.createRange();
  handleStart.setStartBefore(handle);
  if (range.compareBoundaryPoints(Range.END_TO_START, handleStart) > 0) {
    range.setEndBefore(handle);
  }
  if (range.compareBoundaryPoints(Range.START_TO_START, handleStart) > 0) {
    range.setStartBefore(handle);
  }
}

function hasContentAfter(node: Node): boolean {
  for (let n = node.nextSibling; n; n = n.nextSibling) {
    if (isHandle(n)) continue;
    if (n.nodeType === Node.TEXT_NODE && (n as Text).data === "") continue;
    return true;
  }
  return false;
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

/** Replaces the selected part of the element's text with plain `text`. */
export function insertPlainText(
  el: HTMLElement,
  handle: HTMLElement,
  text: string,
  range: Range | null = rangeInside(el),
): void {
  if (!range) return;
  clampBeforeHandle(range, el, handle);
  range.deleteContents();
  if (text === "") {
    placeCaretAt(range);
    return;
  }
  const node = el.ownerDocument.createTextNode(text);
  range.insertNode(node);
  // A line break at the very end of the text gets an empty line for the caret to
  // stand on: a trailing <br>, which shows no line of its own and adds no text.
  if (text.endsWith("\n") && node.parentNode === el && !hasContentAfter(node)) {
    el.insertBefore(el.ownerDocument.createElement("br"), node.nextSibling);
  }
  placeCaretAfter(node);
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

function toLiveRange(el: HTMLElement, r: StaticRange): Range {
  const range = el.ownerDocument.createRange();
  range.setStart(r.startContainer, r.startOffset);
  range.setEnd(r.endContainer, r.endOffset);
  return range;
}

/** Plain text of pasted or dropped data, with "\r\n" and "\r" as "\n". */
function plainTextOf(data: DataTransfer | null): string {
  return (data?.getData("text/plain") ?? "").replace(/\r\n?/g, "\n");
}

/** Makes the element's editing produce plain text with "\n" line breaks and
 * leave the delete handle alone. */
export function attachTextEditing(el: HTMLElement, handle: HTMLElement): void {
  el.addEventListener("beforeinput", (e) => {
    const targets = e.getTargetRanges();
    const target = targets.length > 0 ? toLiveRange(el, targets[0]!) : rangeInside(el);
    switch (e.inputType) {
      case "insertParagraph":
      case "insertLineBreak":
        e.preventDefault();
        insertPlainText(el, handle, "\n", target);
        return;
      case "insertFromPaste":
      case "insertFromDrop":
      case "insertFromYank":
        // Pasting is handled by the paste event; anything else arriving as
        // markup is taken as its plain text.
        e.preventDefault();
        insertPlainText(el, handle, plainTextOf(e.dataTransfer), target);
        return;
    }
    // An edit whose range takes in the handle is narrowed to the text before it.
    if (target && handle.parentNode === el && target.intersectsNode(handle)) {
      e.preventDefault();
      const data = e.inputType.startsWith("insert") ? (e.data ?? plainTextOf(e.dataTransfer)) : "";
      insertPlainText(el, handle, data, target);
    }
  });
  el.addEventListener("paste", (e) => {
    e.preventDefault();
    insertPlainText(el, handle, plainTextOf(e.clipboardData));
  });
  el.addEventListener("input", () => keepHandleLast(el, handle));
}
