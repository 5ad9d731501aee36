// Undo and redo as the user reaches them: the toolbar's buttons, Ctrl+Z,
// Ctrl+Shift+Z and Ctrl+Y, and the mark beside the document's name that tells
// of changes not saved yet.
import type { PageContext } from "../context";
import type { HistoryStatus } from "../events";
import type { ItemHistory } from "./undo";
import { focusInEditableText } from "../editingFocus";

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
  // Set only when it changes: this runs at every key typed.
  if (els.undoBtn.disabled !== !status.canUndo) els.undoBtn.disabled = !status.canUndo;
  if (els.redoBtn.disabled !== !status.canRedo) els.redoBtn.disabled = !status.canRedo;
  if (els.docModified.hidden !== !status.modified) els.docModified.hidden = !status.modified;
}
