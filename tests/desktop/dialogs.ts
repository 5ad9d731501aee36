// The native GTK file dialogs, as a user answers them: keys typed into the
// chooser's name or location field, Return or Escape until the window is gone.
// They also answer the picker of the page's image input (a native file chooser
// too).
import type { App } from "./driver";
import type { Element } from "./accessibility";
import { poll } from "./process";

/** Waits for a visible window other than the main one (a dialog) and returns its id. */
export async function waitForDialog(app: App, timeoutMs = 15_000): Promise<string> {
  return poll(
    async () => (await app.findWindows(".")).find((w) => w !== app.window) ?? null,
    timeoutMs,
    "a dialog window",
  );
}

/** The editable text fields of the open file chooser (name or location field first). */
export async function dialogFields(app: App): Promise<Element[]> {
  const fields = await app.findAll({
    role: "text",
    states: ["editable", "showing"],
    within: { role: "file chooser" },
    prune: ["table", "list box", "document web"],
  });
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
  await app.key("ctrl+l");
  await app.key("ctrl+a");
  await app.type(folder.endsWith("/") ? folder : folder + "/");
  // Return on a folder opens it in the dialog (it does not answer the dialog).
  await poll(
    async () => ((await dialogFields(app)).some((f) => f.text?.startsWith(folder)) ? true : null),
    5000,
    "the typed folder",
  ).catch(() => {});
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
  if (mode === "open") await app.key("ctrl+l");
  // Path completion can swallow an early Return, and a busy X server can garble a typed
  // letter outside ASCII: wait until the field shows exactly the path, else type it
  // again, more slowly.
  for (let attempt = 0; attempt < 4; attempt++) {
    await app.focusWindow(dialog);
    await app.key("ctrl+a");
    await app.type(path, 15 + attempt * 40);
    const shown = await poll(
      async () => ((await dialogFields(app)).some((f) => f.text === path) ? true : null),
      3000,
      "the typed path",
    ).catch(() => false);
    if (shown) break;
  }
  await closeDialogWith(app, dialog, "Return", timeoutMs);
}

/** Dismisses the open dialog with Escape. */
export async function cancelFileDialog(app: App, timeoutMs = 15_000): Promise<void> {
  const dialog = await waitForDialog(app, timeoutMs);
  await app.focusWindow(dialog);
  await closeDialogWith(app, dialog, "Escape", timeoutMs);
}

/** Presses `key` in the dialog until its window is gone (a key can land before it listens). */
async function closeDialogWith(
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
