// Undo and redo as the user reaches them: the toolbar's buttons, Ctrl+Z,
// Ctrl+Shift+Z and Ctrl+Y, and the mark beside the document's name that tells
// of changes not saved yet.
import type { PageContext } from "../context";
import type { HistoryStatus } from "../events";
import type { ItemHistory } from "./undo";

/** Where the web view's own undo of typed text applies instead. */
const TEXT_INPUT_TYPES = new Set(["text", "number", "search", "email", "url", "tel", "password"]);

function focusInEditableText(active: Element | null): boolean {
  if (active instanceof HTMLTextAreaElement) return true;
  if (active instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(active.type);
  if (!(active instanceof HTMLElement) || !active.isContentEditable) return false;
  // An item's text can hold the focus without being edited (selected by a
  // press, reached by Tab): the history's keys apply there.
  const item = active.closest(".annotation");
  return item === null || item.classList.contains("editing");
}

/** Which history command a key press asks for, if any. */
function commandOf(e: KeyboardEvent): "undo" | "redo" | null {
  if (!e.ctrlKey || e.altKey || e.metaKey) return null;
  const key = e.key.toLowerCase();
  if (key === "z") return e.shiftKey ? "redo" : "undo";
  if (key === "y" && !e.shiftKey) return "redo";
  return null;
}

/** The window's undo and redo keys. */
export function onUndoKey(history: ItemHistory, e: KeyboardEvent): void {
  const command = commandOf(e);
  if (!command || focusInEditableText(document.activeElement)) return;
  e.preventDefault();
  if (command === "undo") history.undo();
  else history.redo();
}

/** Shows what the history allows and whether the document is modified. */
export function showHistoryStatus(ctx: PageContext, status: HistoryStatus): void {
  const { els } = ctx;
  els.undoBtn.disabled = !status.canUndo;
  els.redoBtn.disabled = !status.canRedo;
  els.docModified.hidden = !status.modified;
}
