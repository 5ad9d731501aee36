// Placing text and picture items on the pages, the toolbar's size and colour
// controls, and the presses that select none.
import { nearestPageIndex } from "../core/currentPage";
import { DEFAULT_FONT_SIZE, usableFontSize } from "../core/fontSize";
import { aspectOf, loadedImageSize, placeholderImageSize } from "../core/imageSize";
import type { ImageItem, TextItem } from "../state";
import { asAction, busyUntil } from "../view/busy";
import { attachDeleteHandle, attachMoveGesture, attachResizeHandle } from "./gestures";
import type { Overlay } from "./overlay";
import { selectItem } from "./selection";
import { followItemFaces } from "./itemFaces";
import { attachTextEditing, readItemText } from "./text";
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

/** The font size a new text gets: the size control's number, or 16 when the
 * control holds none (the control then shows 16 too). */
function fontSizeForNewText(control: HTMLInputElement): number {
  const size = usableFontSize(control.value);
  if (size !== null) return size;
  control.value = String(DEFAULT_FONT_SIZE);
  return DEFAULT_FONT_SIZE;
}

/** Places a text item with its top-left corner at (left, top) on the page's
 * layer, selected and focused with "Type here" selected. */
export function addTextItem(
  overlay: Overlay,
  pageIndex: number = currentPageIndex(overlay),
  left: number = 40,
  top: number = 40,
): void {
  const slot = overlay.pageSlots[pageIndex];
  if (!slot) return;
  const { els } = overlay.ctx;
  const doc = slot.layer.ownerDocument;
  const el = doc.createElement("div");
  el.className = "annotation text editing";
  el.contentEditable = "true";
  el.spellcheck = false;
  el.textContent = "Type here";
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  el.style.fontSize = `${fontSizeForNewText(els.fontSize)}px`;
  el.style.color = els.textColor.value;
  slot.layer.appendChild(el);

  const item: TextItem = {
    id: overlay.takeItemId(),
    pageIndex,
    el,
    type: "text",
    color: els.textColor.value,
  };
  el.dataset.itemId = String(item.id);
  overlay.add(item);

  const handle = attachDeleteHandle(overlay, item);
  attachMoveGesture(overlay, item);
  const facesFollow = followItemFaces(el, () => readItemText(item));
  attachTextEditing(el, handle, () => {
    facesFollow();
    overlay.changed("text", item);
  });
  el.addEventListener("dblclick", () => {
    el.classList.add("editing");
    el.focus();
  });
  el.addEventListener("blur", () => el.classList.remove("editing"));
  el.addEventListener("pointerdown", (e) => e.stopPropagation());

  selectItem(overlay, item);
  el.focus();
  const sel = doc.getSelection();
  if (sel) {
    const range = doc.createRange();
    range.setStart(el, 0);
    range.setEndBefore(handle);
    sel.removeAllRanges();
    sel.addRange(range);
  }
}

/** Opens the image input's file picker. Its value is emptied first so that
 * choosing the same file again still arrives as a choice. */
export function chooseImage(overlay: Overlay): void {
  const input = overlay.ctx.els.imageInput;
  input.value = "";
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

/** The image input's file choice: places the chosen picture at the pending
 * placement point, or at the default spot of the page current once it is read.
 * The bytes decide what the file is, whatever its name says. */
export const onImageChosen = asAction(async (overlay: Overlay): Promise<void> => {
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
  const picture = await placeablePicture(bytes, file.name);
  if (!picture) {
    overlay.ctx.status.show(notAPictureText(file.name), "error");
    return;
  }
  const { bytes: shown, isPng } = picture;
  if (placement) {
    addImageItem(overlay, shown, isPng, placement.pageIndex, placement.left, placement.top);
  } else {
    addImageItem(overlay, shown, isPng);
  }
  if (picture.notice) overlay.ctx.status.show(picture.notice);
});

/** Places a picture with its top-left corner at (left, top) on the page's layer,
 * selected. It is sized when the web view has decoded it; a picture the web view
 * cannot show is taken away again with an error notice. */
export function addImageItem(
  overlay: Overlay,
  bytes: Uint8Array,
  isPng: boolean,
  pageIndex: number = currentPageIndex(overlay),
  left: number = 40,
  top: number = 40,
): void {
  const slot = overlay.pageSlots[pageIndex];
  if (!slot) return;
  const layer = slot.layer;
  const doc = layer.ownerDocument;
  const el = doc.createElement("div");
  el.className = "annotation image";
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  const placeholder = placeholderImageSize(layer.clientWidth);
  el.style.width = `${placeholder.width}px`;
  el.style.height = `${placeholder.height}px`;

  const copy = new Uint8Array(bytes);
  const objectUrl = URL.createObjectURL(
    new Blob([copy], { type: isPng ? "image/png" : "image/jpeg" }),
  );
  const img = doc.createElement("img");
  img.draggable = false;
  img.alt = "";

  const item: ImageItem = {
    id: overlay.takeItemId(),
    pageIndex,
    el,
    type: "image",
    bytes,
    isPng,
    aspect: 1,
    objectUrl,
  };
  el.dataset.itemId = String(item.id);

  img.addEventListener("load", () => {
    item.aspect = aspectOf(img.naturalWidth, img.naturalHeight);
    const size = loadedImageSize(item.aspect, layer.clientWidth);
    el.style.width = `${size.width}px`;
    el.style.height = `${size.height}px`;
    el.dataset.loaded = "true";
    if (overlay.has(item)) overlay.changed("picture-loaded", item);
  });
  img.addEventListener("error", () => {
    // An item already removed (its picture released) is no failure to report.
    if (!overlay.has(item)) return;
    overlay.remove(item);
    overlay.ctx.status.show("The picture could not be shown, so it was not placed.", "error");
  });
  busyUntil(img, ["load", "error"]);
  img.src = objectUrl;
  el.appendChild(img);

  layer.appendChild(el);
  overlay.add(item);
  attachDeleteHandle(overlay, item);
  attachResizeHandle(overlay, item);
  attachMoveGesture(overlay, item);
  el.addEventListener("pointerdown", (e) => e.stopPropagation());
  selectItem(overlay, item);
}

/** The size control changed: the selected text takes the new size. */
export function onFontSizeInput(overlay: Overlay): void {
  const item = overlay.selected;
  if (item?.type !== "text") return;
  const size = usableFontSize(overlay.ctx.els.fontSize.value);
  if (size === null) return;
  const before = item.el.style.fontSize;
  item.el.style.fontSize = `${size}px`;
  if (item.el.style.fontSize !== before) overlay.changed("font-size", item);
}

/** The colour control changed: the selected text takes the new colour. */
export function onTextColorInput(overlay: Overlay): void {
  const item = overlay.selected;
  if (item?.type !== "text") return;
  const color = overlay.ctx.els.textColor.value;
  if (color === item.color) return;
  item.color = color;
  item.el.style.color = item.color;
  overlay.changed("color", item);
}

/** A press on the viewport's background (the viewport, the page column, a page
 * or its layer) selects none. Presses on items never get here. */
export function onViewportPointerDown(overlay: Overlay, e: PointerEvent): void {
  const { els } = overlay.ctx;
  const target = e.target;
  if (!(target instanceof HTMLElement)) return;
  if (
    target === els.viewport ||
    target === els.pages ||
    target.classList.contains("page") ||
    target.classList.contains("layer")
  ) {
    selectItem(overlay, null);
  }
}
