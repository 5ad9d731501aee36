// When the Delete or Backspace key removes the selected item rather than
// editing something.

export interface DeleteKeyContext {
  key: string;
  /** An item is selected. */
  hasSelection: boolean;
  /** The selected item is a text in its editing state. */
  itemEditing: boolean;
  /** The selected item's element holds the keyboard focus (reached by Tab,
   * or left by Escape after editing): the keys then act on the item. */
  itemFocused: boolean;
  /** The keyboard focus is in a field that edits text of its own: an input, a
   * text area or an editable element (the size and colour controls included). */
  focusInField: boolean;
}

export function deleteKeyRemovesItem(c: DeleteKeyContext): boolean {
  if (c.key !== "Delete" && c.key !== "Backspace") return false;
  return c.hasSelection && !c.itemEditing && (c.itemFocused || !c.focusInField);
}
