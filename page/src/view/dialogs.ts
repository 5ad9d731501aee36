// The page's own modal questions: the password of a protected document and
// the questions a save asks first. Built on <dialog>, so focus stays inside
// while one is open and Escape cancels.

let openCount = 0;

function dialogShell(labelText: string): {
  dialog: HTMLDialogElement;
  form: HTMLFormElement;
  actions: HTMLDivElement;
} {
  const dialog = document.createElement("dialog");
  dialog.className = "velloria-dialog";
  const id = `velloria-dialog-${++openCount}`;
  dialog.setAttribute("aria-labelledby", `${id}-label`);
  const form = document.createElement("form");
  form.method = "dialog";
  const label = document.createElement("p");
  label.id = `${id}-label`;
  label.textContent = labelText;
  const actions = document.createElement("div");
  actions.className = "velloria-dialog-actions";
  form.append(label, actions);
  dialog.append(form);
  return { dialog, form, actions };
}

function button(text: string, value: string, primary: boolean): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "submit";
  b.value = value;
  b.textContent = text;
  b.className = primary ? "btn btn-primary" : "btn";
  return b;
}

/** Resolves with the dialog's return value once it closes, then removes it. */
function shown(dialog: HTMLDialogElement, focus: HTMLElement): Promise<string> {
  document.body.append(dialog);
  dialog.showModal();
  focus.focus();
  return new Promise((resolve) => {
    dialog.addEventListener(
      "close",
      () => {
        const value = dialog.returnValue;
        dialog.remove();
        resolve(value);
      },
      { once: true },
    );
  });
}

/** Asks `question` with "Save Copy" and "Cancel"; true for "Save Copy". */
export async function confirmSaveCopy(question: string): Promise<boolean> {
  const { dialog, actions } = dialogShell(question);
  dialog.setAttribute("role", "alertdialog");
  const save = button("Save Copy", "save", true);
  const cancel = button("Cancel", "cancel", false);
  actions.append(save, cancel);
  return (await shown(dialog, save)) === "save";
}

export const WRONG_PASSWORD = "Incorrect password, try again.";

/** Asks for the password that opens `name`; null when the user cancels.
 * `retry` says the last one given was wrong. The password is read from the
 * field and the dialog is removed before this resolves, so it stays nowhere
 * but in the caller's hands. */
export async function askPassword(name: string, retry: boolean): Promise<string | null> {
  const { dialog, form, actions } = dialogShell(`“${name}” is protected with a password.`);
  const field = document.createElement("input");
  field.type = "password";
  field.id = `velloria-password-${openCount}`;
  field.autocomplete = "off";
  const fieldLabel = document.createElement("label");
  fieldLabel.htmlFor = field.id;
  fieldLabel.textContent = "Password";
  const alert = document.createElement("p");
  alert.setAttribute("role", "alert");
  alert.className = "velloria-dialog-alert";
  form.insertBefore(alert, actions);
  form.insertBefore(fieldLabel, alert);
  form.insertBefore(field, alert);
  // "Open" first: Return in the field presses the form's first button.
  const open = button("Open", "open", true);
  const cancel = button("Cancel", "cancel", false);
  actions.append(open, cancel);
  const answer = shown(dialog, field);
  // Filled after the dialog is in the document, so screen readers announce it.
  if (retry) alert.textContent = WRONG_PASSWORD;
  const value = await answer;
  const password = field.value;
  field.value = "";
  // Escape closes with no value: a cancel like the button.
  return value === "open" ? password : null;
}
