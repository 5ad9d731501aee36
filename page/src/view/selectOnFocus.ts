// A toolbar box that shows a value (the page, the zoom) selects all of it when
// it gets the focus, so what the user types replaces it.

/** Selects the box's whole text on focus, a click's focus included: WebKitGTK
 * puts the caret where the box was pressed when the button is released, after
 * the focus has selected the text, so a number typed after a click would be
 * added to the one shown. A press that drags out a part of the text keeps it. */
export function selectOnFocus(input: HTMLInputElement): void {
  let pressedToFocus = false;
  input.addEventListener("mousedown", () => {
    pressedToFocus = document.activeElement !== input;
  });
  input.addEventListener("focus", () => input.select());
  input.addEventListener("mouseup", (e) => {
    if (!pressedToFocus) return;
    pressedToFocus = false;
    const { selectionStart, selectionEnd, value } = input;
    const dragged =
      selectionStart !== selectionEnd && selectionEnd! - selectionStart! < value.length;
    if (dragged) return;
    e.preventDefault();
    input.select();
  });
}
