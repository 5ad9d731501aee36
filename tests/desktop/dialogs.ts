// The native GTK file dialogs, as a user answers them: a path put into the
// chooser's name or location field through the accessibility tree (as
// assistive input would; typing through the X server can garble letters
// outside ASCII under load), then Return or Escape until the window is gone.
// They also answer the picker of the page's image input (a native file chooser
// too).
import type { App } from "./driver";
import type { Element, Match } from "./accessibility";
import { poll } from "./process";

/** Waits for a visible window other than the main one (a dialog) and returns its id. */
export async function waitForDialog(app: App, timeoutMs = 15_000): Promise<string> {
  return poll(
    async () => (await app.findWindows(".")).find((w) => w !== app.window) ?? null,
    timeoutMs,
    "a dialog window",
  );
}

/** The file chooser's editable text fields; with "focused", the one that has the keyboard. */
const chooserField = (...more: string[]): Match => ({
  role: "text",
  states: ["editable", "showing", ...more],
  within: { role: "file chooser" },
  prune: ["table", "list box", "document web"],
});

/** The editable text fields of the open file chooser (name or location field first). */
export async function dialogFields(app: App): Promise<Element[]> {
  const fields = await app.findAll(chooserField());
  return fields.sort(
    (a, b) => Number(b.states.includes("focused")) - Number(a.states.includes("focused")),
  );
}

/** Shows a folder in the open dialog (types it into the location field, ending in "/"). */
export async function showFolderInDialog(
  app: App,
  folder: string,
  timeoutMs = 15_000,
): Promise<void> {
  const dialog = await waitForDialog(app, timeoutMs);
  await app.focusWindow(dialog);
  await app.waitFor({ role: "file chooser" }, timeoutMs);
  await openLocationField(app, dialog, timeoutMs);
  await putPath(app, folder.endsWith("/") ? folder : folder + "/", timeoutMs);
  // Return on a folder opens it in the dialog (it does not answer the dialog).
  await app.focusWindow(dialog);
  await app.key("Return");
}

/** The file names the open dialog lists (its file table's name cells). */
export async function dialogListedNames(app: App): Promise<string[]> {
  const cells = await app.findAll({
    role: "table cell",
    states: ["showing"],
    within: { role: "table", name: "Files" },
    prune: ["document web"],
  });
  return cells.map((c) => c.name).filter(Boolean);
}

/** The name the save dialog proposes. */
export async function proposedSaveName(app: App, timeoutMs = 15_000): Promise<string> {
  await waitForDialog(app, timeoutMs);
  return poll(
    async () => (await dialogFields(app))[0]?.text ?? null,
    timeoutMs,
    "the save dialog's name field",
  );
}

/** Answers the open dialog (mode "open") or save dialog ("save") by typing a path. */
export async function answerFileDialog(
  app: App,
  path: string,
  mode: "open" | "save" = "open",
  timeoutMs = 20_000,
): Promise<void> {
  const dialog = await waitForDialog(app, timeoutMs);
  await app.focusWindow(dialog);
  // Wait for the chooser to be in the accessibility tree, so keys reach a ready widget.
  await app.waitFor({ role: "file chooser" }, timeoutMs);
  if (mode === "open") await openLocationField(app, dialog, timeoutMs);
  await putPath(app, path, timeoutMs);
  await closeDialogWith(app, dialog, "Return", timeoutMs);
}

/** Ctrl+L until the chooser's location field has the keyboard: a key pressed
 * while the dialog is still settling can be lost. */
export async function openLocationField(
  app: App,
  dialog: string,
  timeoutMs: number,
): Promise<void> {
  await poll(
    async () => {
      if ((await app.findAll(chooserField("focused"))).length > 0) return true;
      await app.focusWindow(dialog);
      await app.key("ctrl+l");
      return null;
    },
    timeoutMs,
    "the dialog's location field to take the keyboard",
  );
}

/** Puts `path` into the field that has the keyboard (the location field after
 * Ctrl+L, the name field of a save dialog) and waits until the field shows it,
 * so that Return answers with exactly that path. */
async function putPath(app: App, path: string, timeoutMs: number): Promise<void> {
  const field = chooserField("focused");
  await app.setText(field, path, timeoutMs);
  await poll(
    async () => ((await app.findAll(field)).some((f) => f.text === path) ? true : null),
    timeoutMs,
    `the dialog's field to show ${path}`,
  );
}

/** Dismisses the open dialog with Escape. */
export async function cancelFileDialog(app: App, timeoutMs = 15_000): Promise<void> {
  const dialog = await waitForDialog(app, timeoutMs);
  await app.focusWindow(dialog);
  await closeDialogWith(app, dialog, "Escape", timeoutMs);
}

/** Presses `key` in the dialog until its window is gone (a key can land before it listens). */
export async function closeDialogWith(
  app: App,
  dialog: string,
  key: string,
  timeoutMs: number,
): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await app.focusWindow(dialog).catch(() => {});
    await app.key(key);
    const gone = await poll(
      async () => (!(await app.findWindows(".")).includes(dialog) ? true : null),
      1500,
      "",
    ).catch(() => false);
    if (gone) return;
    if (Date.now() > deadline) throw new Error(`dialog ${dialog} did not close on ${key}`);
  }
}

/** The native question's buttons, as a screen reader finds them. */
/** A button of the native question, while it is shown. */
export const questionButton = (name?: string): Match => ({
  role: "push button",
  ...(name === undefined ? {} : { name }),
  states: ["showing"],
  within: { role: "alert" },
  prune: ["document web"],
});

/** Waits for the native question whose message is `message` and returns the
 * names of its buttons, in the order shown. */
export async function waitForQuestion(
  app: App,
  message: string,
  timeoutMs = 15_000,
): Promise<string[]> {
  await app.waitFor(
    { role: "label", name: message, within: { role: "alert" }, prune: ["document web"] },
    timeoutMs,
  );
  return (await app.findAll(questionButton())).map((b) => b.name);
}

/** Presses `name` in the native question and waits until the question is gone. */
export async function answerQuestion(app: App, name: string, timeoutMs = 15_000): Promise<void> {
  await app.press(questionButton(name), timeoutMs);
  await app.waitGone(questionButton(name), timeoutMs);
}

/** Makes the host grant `path` as a user's choice does (test host): the page
 * asks for the open or save dialog, which is answered with `path`. */
export async function chooseInDialog(
  app: App,
  path: string,
  mode: "open" | "save",
  timeoutMs = 20_000,
): Promise<void> {
  const answer = app.eval<string | null>(
    `return await window.__velloriaShell.invoke(${JSON.stringify(`plugin:dialog|${mode}`)}, { options: {} })`,
  );
  await answerFileDialog(app, path, mode, timeoutMs);
  const chosen = await answer;
  if (chosen !== path) throw new Error(`the ${mode} dialog answered ${JSON.stringify(chosen)}`);
}
