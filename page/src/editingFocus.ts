// Whether the keyboard focus is where typed keys edit text: there the web
// view's own keys (undo, the caret's Home and End, a list's Page Down) apply,
// not the window's.

/** Inputs whose keys move a caret through typed text. */
const TEXT_INPUT_TYPES = new Set(["text", "number", "search", "email", "url", "tel", "password"]);

/** True in a text box, a text area, or an item's text being edited; a text
 * item that holds the focus without being edited (selected by a press,
 * reached by Tab) leaves the keys to the window. With `lists`, a drop-down
 * list counts too (its keys pick among its options). */
export function focusInEditableText(active: Element | null, lists = false): boolean {
  if (active instanceof HTMLTextAreaElement) return true;
  if (active instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(active.type);
  if (lists && active instanceof HTMLSelectElement) return true;
  if (!(active instanceof HTMLElement) || !active.isContentEditable) return false;
  const item = active.closest(".annotation");
  return item === null || item.classList.contains("editing");
}
