// Placing text and picture items on the pages, the toolbar's size and colour
// controls, and the presses that select none.
import { isDrawingSvg } from "../core/drawing";
import { nearestPageIndex } from "./model/currentPage";
import { DEFAULT_FONT_SIZE, usableFontSize } from "../core/fontSize";
import { aspectOf, loadedImageSize, newImageWidth, placeholderImageSize } from "./model/imageSize";
import type { DocumentState, ImageItem, PlacementPoint, TextItem } from "../state";
import { attachDeleteHandle, attachMoveGesture, attachResizeHandle } from "./gestures";
import type { Overlay } from "./overlay";
import { selectItem } from "./selection";
import { attachTextEditing, createTextEditor, readItemText, writeItemText } from "./text";
import { placeAt, recordOf, setFontSize, sizeTo } from "./itemStyle";
import { pageScaleOf } from "../pageScale";
import { onTextBeforeInput, onTextFocusedByKeyboard } from "./keyboard";
import { notAPictureText, placeablePicture } from "./pictureIntake";

/** The page nearest the middle of the viewport; 0 when there are no pages. */
export function currentPageIndex(overlay: Overlay): number {
  const viewport = overlay.ctx.els.viewport;
  const centreLine = viewport.scrollTop + viewport.clientHeight / 2;
  const bands = overlay.pageSlots.map((slot) => {
    const wrapper = slot.layer.parentElement as HTMLElement;
    return { top: wrapper.offsetTop, height: wrapper.offsetHeight };
  });
  return nearestPageIndex(centreLine, bands);
}

/** The font size a new text gets, points: the size control's number, or the
 * default when the control holds none (the control then shows it too). */
function fontSizeForNewText(control: HTMLInputElement): number {
  const size = usableFontSize(control.value);
  if (size !== null) return size;
  control.value = String(DEFAULT_FONT_SIZE);
  return DEFAULT_FONT_SIZE;
}

/** What a text item is built from: a new one's defaults, or a record being
 * put back. Places and sizes in page units. */
export interface TextDraft {
  id: number;
  pageIndex: number;
  left: number;
  top: number;
  text: string;
  fontPt: number;
  color: string;
  /** A typed signature's handwriting family. */
  family?: string;
}

/** How far from a page's top-left corner an item goes when the toolbar adds
 * it, CSS px as shown. */
const DEFAULT_SPOT_PX = 40;

/** The toolbar's spot for a new item on page `pageIndex`, page units: the
 * same distance from the corner on screen at every zoom. */
function defaultSpot(overlay: Overlay, pageIndex: number): { left: number; top: number } {
  const layer = overlay.pageSlots[pageIndex]?.layer;
  const scale = layer ? pageScaleOf(layer) : 1;
  return { left: DEFAULT_SPOT_PX / scale, top: DEFAULT_SPOT_PX / scale };
}

/** Builds a text item's element with its handles and gestures and puts it
 * onto its page's layer, without announcing it (announced, it takes its place
 * in reading order). */
export function buildTextItem(overlay: Overlay, draft: TextDraft): TextItem | null {
  const slot = overlay.pageSlots[draft.pageIndex];
  if (!slot) return null;
  const doc = slot.layer.ownerDocument;
  const el = doc.createElement("div");
  el.className = "annotation text";
  el.style.color = draft.color;
  const editor = createTextEditor(doc);
  el.appendChild(editor);
  slot.layer.appendChild(el);

  const item: TextItem = {
    id: draft.id,
    pageIndex: draft.pageIndex,
    el,
    editor,
    at: { left: draft.left, top: draft.top },
    type: "text",
    color: draft.color,
    fontPt: draft.fontPt,
    ...(draft.family !== undefined && { family: draft.family }),
  };
  placeAt(item, item.at);
  setFontSize(item, draft.fontPt);
  el.dataset.itemId = String(item.id);

  attachDeleteHandle(overlay, item);
  writeItemText(item, draft.text);
  attachMoveGesture(overlay, item);
  const opened = overlay.ctx.doc;
  const facesFollow = overlay.faces.follow(
    el,
    () => readItemText(item),
    () => overlay.ctx.doc === opened,
    draft.family,
  );
  // Each focus is an editing session of its own; `shown` is the text as of
  // the last change typed in it (an undo changes it unseen from here, and
  // takes the focus first).
  let session = 0;
  let shown = draft.text;
  attachTextEditing(editor, () => {
    facesFollow();
    const before = shown;
    shown = readItemText(item);
    overlay.changed(item, { kind: "text", before, after: shown, session });
  });
  editor.addEventListener("focus", () => {
    session++;
    shown = readItemText(item);
    selectItem(overlay, item);
    onTextFocusedByKeyboard(overlay, item);
  });
  editor.addEventListener("beforeinput", () => onTextBeforeInput(item));
  el.addEventListener("dblclick", () => {
    el.classList.add("editing");
    editor.focus();
  });
  editor.addEventListener("blur", () => el.classList.remove("editing"));
  el.addEventListener("pointerdown", (e) => e.stopPropagation());
  return item;
}

/** Places a text item with its top-left corner at `at` (page units) on page
 * `pageIndex`, or at the toolbar's spot of the current page, selected and
 * focused with "Type here" selected. */
export function addTextItem(
  overlay: Overlay,
  pageIndex: number = currentPageIndex(overlay),
  at: { left: number; top: number } = defaultSpot(overlay, pageIndex),
): void {
  const { els } = overlay.ctx;
  const item = buildTextItem(overlay, {
    id: overlay.takeItemId(),
    pageIndex,
    left: at.left,
    top: at.top,
    text: "Type here",
    fontPt: fontSizeForNewText(els.fontSize),
    color: els.textColor.value,
  });
  if (!item) return;
  item.el.classList.add("editing");
  overlay.add(item);

  selectItem(overlay, item);
  const { editor } = item;
  editor.focus();
  const sel = editor.ownerDocument.getSelection();
  if (sel) sel.selectAllChildren(editor);
}

/** Places a text item holding `text` (a date, a mark) at the default spot of
 * the current page, in the size and colour in use, selected. */
export function addTextLine(overlay: Overlay, text: string): void {
  const { els } = overlay.ctx;
  const pageIndex = currentPageIndex(overlay);
  const at = defaultSpot(overlay, pageIndex);
  const item = buildTextItem(overlay, {
    id: overlay.takeItemId(),
    pageIndex,
    left: at.left,
    top: at.top,
    text,
    fontPt: fontSizeForNewText(els.fontSize),
    color: els.textColor.value,
  });
  if (!item) return;
  overlay.add(item);
  selectItem(overlay, item);
  item.el.focus();
}

/** Opens the image input's file picker. Its value is emptied first so that
 * choosing the same file again still arrives as a choice. */
export function chooseImage(overlay: Overlay): void {
  const input = overlay.ctx.els.imageInput;
  input.value = "";
  // A file handed over meanwhile waits until the picker is closed.
  overlay.ctx.busy.pickingUntil(input, ["change", "cancel"]);
  input.click();
}

/** Dismissing the picker fires "cancel" on the input (Chromium; WebKitGTK when
 * its GTK file chooser is closed without a choice), and a choice of no file
 * arrives as a change without a file: either way the placement point asked for
 * by the context menu is dropped, so a later toolbar picture goes to the
 * default spot. */
export function onImagePickerCancelled(overlay: Overlay): void {
  overlay.pendingImagePlacement = null;
}

/** Places the picture in `bytes` (named `fileName` in notices) with its
 * top-left corner at `placement`, or at the default spot of the current page.
 * The bytes decide what the file is, whatever its name says: bytes that are no
 * picture the web view can show add nothing and say so. Nothing is placed once
 * another document than `doc` (the one it was chosen for) is open. */
export async function placePicture(
  overlay: Overlay,
  bytes: Uint8Array,
  fileName: string,
  placement: PlacementPoint | null,
  doc: DocumentState = overlay.ctx.doc,
): Promise<void> {
  const picture = await placeablePicture(bytes, fileName);
  if (overlay.ctx.doc !== doc) return;
  if (!picture) {
    overlay.ctx.status.show(notAPictureText(fileName), "error");
    return;
  }
  const { bytes: shown, isPng } = picture;
  const key = await overlay.pictures.add(shown);
  if (overlay.ctx.doc !== doc) return;
  // The store's copy: the same picture placed again shares its bytes.
  const kept = overlay.pictures.bytes(key) ?? shown;
  if (placement) addImageItem(overlay, kept, isPng, key, placement.pageIndex, placement);
  else addImageItem(overlay, kept, isPng, key);
  if (picture.notice) overlay.ctx.status.show(picture.notice);
}

/** The image input's file choice: places the chosen picture at the pending
 * placement point, or at the default spot of the page current once it is read. */
export function onImageChosen(overlay: Overlay): Promise<void> {
  return overlay.ctx.busy.run(async () => {
    const doc = overlay.ctx.doc;
    const file = overlay.ctx.els.imageInput.files?.[0] ?? null;
    const placement = overlay.pendingImagePlacement;
    overlay.pendingImagePlacement = null;
    if (!file) return;
    let bytes: Uint8Array;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      return; // unreadable file: nothing is added
    }
    await placePicture(overlay, bytes, file.name, placement, doc);
  });
}

/** What a picture item is built from, page units. `size`: the box it had (a
 * record being put back), or none for a new picture, sized when the web view
 * has decoded it. */
export interface ImageDraft {
  id: number;
  pageIndex: number;
  left: number;
  top: number;
  size: { width: number; height: number } | null;
  bytes: Uint8Array;
  isPng: boolean;
  pictureKey: string;
}

/** Builds a picture item's element with its handles and gestures and puts it
 * onto its page's layer, without announcing it (announced, it takes its place
 * in reading order). A picture the web view cannot show is taken away again
 * with an error notice. */
export function buildImageItem(overlay: Overlay, draft: ImageDraft): ImageItem | null {
  const slot = overlay.pageSlots[draft.pageIndex];
  if (!slot) return null;
  const layer = slot.layer;
  const doc = layer.ownerDocument;
  const el = doc.createElement("div");
  el.className = "annotation image";
  // In the Tab order with the texts; the arrows then move it, Delete removes it.
  el.tabIndex = 0;
  el.setAttribute("role", "img");

  const copy = new Uint8Array(draft.bytes);
  const objectUrl = URL.createObjectURL(
    new Blob([copy], {
      type: isDrawingSvg(copy) ? "image/svg+xml" : draft.isPng ? "image/png" : "image/jpeg",
    }),
  );
  const img = doc.createElement("img");
  img.draggable = false;
  img.alt = "";

  const item: ImageItem = {
    id: draft.id,
    pageIndex: draft.pageIndex,
    el,
    at: { left: draft.left, top: draft.top },
    type: "image",
    bytes: draft.bytes,
    isPng: draft.isPng,
    pictureKey: draft.pictureKey,
    aspect: 1,
    size: { width: 0, height: 0 },
    objectUrl,
  };
  el.dataset.itemId = String(item.id);
  // A new picture's size is in screen px at the zoom it is placed at.
  const newWidth = () => newImageWidth(slot.size.width, pageScaleOf(layer));
  placeAt(item, item.at);
  sizeTo(item, draft.size ?? placeholderImageSize(newWidth()));

  img.addEventListener("load", () => {
    item.aspect = aspectOf(img.naturalWidth, img.naturalHeight);
    el.dataset.loaded = "true";
    if (draft.size) return; // put back as it was
    sizeTo(item, loadedImageSize(item.aspect, newWidth()));
    if (overlay.has(item)) {
      const index = overlay.items.indexOf(item);
      overlay.changed(item, { kind: "picture-loaded", item: recordOf(item), index });
    }
  });
  img.addEventListener("error", () => {
    // An item already removed (its picture released) is no failure to report.
    if (!overlay.has(item)) return;
    overlay.remove(item);
    overlay.ctx.status.show("The picture could not be shown, so it was not placed.", "error");
  });
  overlay.ctx.busy.until(img, ["load", "error"]);
  img.src = objectUrl;
  el.appendChild(img);

  layer.appendChild(el);
  attachDeleteHandle(overlay, item);
  attachResizeHandle(overlay, item);
  attachMoveGesture(overlay, item);
  el.addEventListener("focus", () => selectItem(overlay, item));
  el.addEventListener("pointerdown", (e) => e.stopPropagation());
  return item;
}

/** Places a picture with its top-left corner at `at` (page units) on page
 * `pageIndex`, or at the toolbar's spot of the current page, selected. Its
 * adding becomes a step of the history once it is shown and sized. */
export function addImageItem(
  overlay: Overlay,
  bytes: Uint8Array,
  isPng: boolean,
  pictureKey: string,
  pageIndex: number = currentPageIndex(overlay),
  at: { left: number; top: number } = defaultSpot(overlay, pageIndex),
): void {
  const item = buildImageItem(overlay, {
    id: overlay.takeItemId(),
    pageIndex,
    left: at.left,
    top: at.top,
    size: null,
    bytes,
    isPng,
    pictureKey,
  });
  if (!item) return;
  overlay.add(item, true);
  selectItem(overlay, item);
}

/** The size control's value changed (each key or spin): the selected text
 * shows the new size at once. */
export function onFontSizeInput(overlay: Overlay): void {
  const item = overlay.selected;
  if (item?.type !== "text") return;
  const size = usableFontSize(overlay.ctx.els.fontSize.value);
  if (size === null) return;
  const before = item.fontPt;
  if (size === before) return;
  setFontSize(item, size);
  overlay.changed(item, { kind: "fontSize", before, after: size });
}

/** The colour control's value changed (while the picker is open, too): the
 * selected text shows the new colour at once. */
export function onTextColorInput(overlay: Overlay): void {
  const item = overlay.selected;
  if (item?.type !== "text") return;
  const color = overlay.ctx.els.textColor.value;
  if (color === item.color) return;
  const before = item.color;
  item.color = color;
  item.el.style.color = item.color;
  overlay.changed(item, { kind: "color", before, after: color });
}

/** The colour control's value was committed (the picker closed on a choice). */
export function onTextColorChange(overlay: Overlay): void {
  // Some pickers commit without an input event before.
  onTextColorInput(overlay);
}

/** A press on the viewport's background (the viewport, the page column, a page
 * its picture or a form field) selects none. Presses on items never get here. */
export function onViewportPointerDown(overlay: Overlay, e: PointerEvent): void {
  const { els } = overlay.ctx;
  const target = e.target;
  if (!(target instanceof HTMLElement)) return;
  // The items' layer lets presses beside its items through to the page's
  // picture and its form fields: a press anywhere on a page but on an item.
  const onPage = target.closest(".page") !== null && target.closest(".annotation") === null;
  if (target === els.viewport || target === els.pages || onPage) {
    selectItem(overlay, null);
    leaveTextEditing(target.ownerDocument);
  }
}

/** Ends the typing into a text item: its editor loses the focus, and the caret
 * its selection leaves behind (which WebKit keeps drawing) goes too. */
function leaveTextEditing(doc: Document): void {
  const active = doc.activeElement;
  if (active instanceof HTMLElement && active.closest(".annotation")) active.blur();
  const selection = doc.getSelection();
  const at = selection?.anchorNode;
  const holder = at instanceof Element ? at : at?.parentElement;
  if (selection && holder?.closest(".annotation")) selection.removeAllRanges();
}
