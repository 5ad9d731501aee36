// Tells a focus that a Tab press moved from one that came otherwise (a click,
// the window coming back), which a text item takes differently.

/** Whether a Tab press is moving the focus: from the press until its default
 * action, which follows the key's handlers at once, before any other task. */
export class TabPress {
  private pressed = false;

  /** Call with every key the window gets. */
  saw(e: KeyboardEvent): void {
    if (e.key !== "Tab") return;
    this.pressed = true;
    setTimeout(() => (this.pressed = false), 0);
  }

  get moving(): boolean {
    return this.pressed;
  }
}
