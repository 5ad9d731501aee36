// Opening a copy Velloria completed: its update carries Velloria's record of
// the items and field values, and the original revision is still inside the
// copy, so the user may go back to editing them instead of starting again.
// "Edit Items" opens that original revision with every item and value back;
// a later save writes a fresh completed copy of it (the original plus one
// update, never a stack of them).
import { askQuestion, invokeHost, type Question } from "../bridge";
import type { PageContext } from "../context";
import type { ItemRecord } from "../core/itemRecord";
import { fileNameOf } from "../core/names";
import { errorText } from "../errors";
import { readEditAnswer, type EditItem } from "../core/editRecord";

export const EDIT_ITEMS = "Edit Items";
export const OPEN_AS_IS = "Open As Is";

export const EDIT_AGAIN_QUESTION: Question = {
  message: "This copy was completed with Velloria. Edit its items again?",
  detail:
    "Edit Items opens the document as it was before, with every item and field value back to change; saving then makes a fresh completed copy. Open As Is shows this copy as it is.",
  buttons: [EDIT_ITEMS, OPEN_AS_IS],
  default: 0,
  cancel: 1,
};

export const RECORD_MISMATCH_NOTICE =
  "This copy was completed with Velloria, but the document inside it has changed since, so it is shown as it is and its items cannot be edited again.";

export function editingAgainNotice(path: string, lost: number): string {
  const name = fileNameOf(path);
  if (lost === 0) return `Editing the items of “${name}” again — Save As makes a fresh copy.`;
  const what = lost === 1 ? "1 item lies" : `${lost} items lie`;
  return `Editing the items of “${name}” again, but ${what} beyond the document's pages and could not be put back.`;
}

/** Opens the document the host holds under `read.token` in place of the one
 * shown; true once it is shown. */
export type Reopen = (read: { token: string; bytes: Uint8Array }) => Promise<boolean>;

function recordOf(item: EditItem, id: number, keys: readonly string[]): ItemRecord {
  const box = { ...item.box };
  if (item.type === "text") {
    const { pageIndex, text, fontPt, color } = item;
    return { id, pageIndex, box, type: "text", text, fontPt, color };
  }
  return {
    id,
    pageIndex: item.pageIndex,
    box,
    type: "image",
    pictureKey: keys[item.picture]!,
    isPng: item.isPng,
  };
}

/** Asks, for a copy just opened that carries a record of its items, whether
 * to edit them again, and does so. Never fails outward: a copy that cannot be
 * edited again stays shown as it is, with a notice saying why. */
export async function offerEditAgain(ctx: PageContext, reopen: Reopen): Promise<void> {
  const { token, sourcePath: path } = ctx.doc;
  if (!token) return;
  let answer: unknown;
  try {
    answer = await invokeHost("pdf_edit_record", { token });
  } catch (e) {
    console.error("no record of the items from the host:", e);
    return;
  }
  if (!(answer instanceof ArrayBuffer)) return; // not a copy Velloria completed
  const found = readEditAnswer(new Uint8Array(answer));
  if (!found || !found.matches) {
    ctx.status.show(RECORD_MISMATCH_NOTICE);
    return;
  }
  if ((await askQuestion(EDIT_AGAIN_QUESTION)) !== 0) return;
  const shown = ctx.doc;
  let read: { token: string; bytes: Uint8Array };
  try {
    const all = new Uint8Array((await invokeHost("pdf_open_revision", { token })) as ArrayBuffer);
    read = { token: new TextDecoder().decode(all.subarray(0, 32)), bytes: all.subarray(32) };
  } catch (e) {
    ctx.status.show(`Could not edit the items again: ${errorText(e)}`, "error");
    return;
  }
  if (ctx.doc !== shown || !(await reopen(read)) || ctx.doc.bytes !== read.bytes) return;
  const { items, form } = ctx;
  const keys: string[] = [];
  for (const bytes of found.pictures) keys.push(await items.pictures.add(bytes));
  const records = found.record.items.flatMap((item) =>
    items.pageSize(item.pageIndex) ? [recordOf(item, items.takeItemId(), keys)] : [],
  );
  const placed = items.putBack(records);
  for (const entry of found.record.fields) form.setValue(entry);
  const lost = found.record.items.length - placed;
  ctx.status.show(editingAgainNotice(path, lost), lost > 0 ? "error" : undefined);
}
