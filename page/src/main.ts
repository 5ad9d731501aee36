// Start-up: point pdf.js at its worker, build the context the modules share,
// bind the page-wide handlers in their order.
import "./style.css";
import type { PageContext } from "./context";
import { lookupElements } from "./dom";
import { PageEvents } from "./events";
import { FormState } from "./core/formState";
import { createHostFonts } from "./hostFonts";
import { Busy } from "./view/busy";
import { PdfWorkers, configurePdfJs } from "./view/pdfjs";
import { Arrivals } from "./view/arrivals";
import { acceptHandOvers, openDocument } from "./view/open";
import { createDocumentView } from "./view/render";
import { createStatus } from "./view/status";
import { bindZoomControls } from "./view/zoomControls";
import { bindPageControls } from "./view/pageControls";
import { Overlay } from "./overlay/overlay";
import { FieldsLayer } from "./overlay/fields";
import {
  addTextItem,
  addTextLine,
  chooseImage,
  onImageChosen,
  onImagePickerCancelled,
  onFontSizeInput,
  onTextColorInput,
  onTextColorChange,
  onViewportPointerDown,
} from "./overlay/items";
import { onDeleteKey } from "./overlay/gestures";
import { itemRebuilder, pageItems } from "./overlay/itemRebuild";
import { ItemHistory } from "./overlay/undo";
import {
  onContextMenuRequest,
  onContextMenuClick,
  onWindowPointerDown,
  onEscapeKey,
  onViewportScroll,
} from "./overlay/contextMenu";
import { acceptPictureDrops } from "./overlay/drops";
import { saveCompleted } from "./output/save";
import { onUndoKey, showHistoryStatus } from "./overlay/undoControls";
import { UnsavedWork } from "./view/unsavedWork";
import { onItemKey } from "./overlay/keyboard";
import { followItemsForReaders } from "./overlay/itemAccess";
import { showDocumentName } from "./view/documentName";
import { JournalWriter } from "./recovery/journalWriter";
import { startRecovery } from "./recovery/restore";
import { sign } from "./sign/sign";
import { ClickPlacing } from "./overlay/clickPlacing";
import { placeByClick } from "./overlay/signatureItems";
import { markShape, signatureShape } from "./sign/placeable";
import { MARKS } from "./sign/marks";
import { DEFAULT_FONT_SIZE, usableFontSize } from "./core/fontSize";
import { fillDateFormats, isDateFormat, todayText } from "./sign/dates";

configurePdfJs();
const els = lookupElements(document);
const ctx: PageContext = {
  els,
  doc: { bytes: null, sourcePath: "", token: null, password: "" },
  events: new PageEvents(),
  status: createStatus(els.status),
  isModified: () => history.modified,
  busy: new Busy(document.body),
  pdf: new PdfWorkers(),
  fonts: createHostFonts(),
  form: new FormState(),
  mayDropWork: (purpose) => unsavedWork.settle(purpose),
  putBackFields: (entries) => {
    for (const e of entries) fields.set(e.name, e.value, e.widget ? { widget: e.widget } : {});
  },
  // The overlay keeps the items; it is made with this context, just below.
  get items() {
    return items;
  },
};
const view = createDocumentView(ctx);
const overlay = new Overlay(ctx);
const fields = new FieldsLayer(ctx, overlay.faces, (pageIndex, entries) =>
  view.setWidgetStorage(pageIndex, entries),
);
// The undo history listens to the items' changes; it changes them back
// through the rebuilder alone.
// Field steps go back to the fields layer, every other one to the items.
const rebuilder = itemRebuilder(overlay);
const history = new ItemHistory(
  {
    ...rebuilder,
    apply: (effect) =>
      effect.op === "field"
        ? fields.set(effect.name, effect.to, {
            source: "history",
            ...(effect.widget ? { widget: effect.widget } : {}),
          })
        : rebuilder.apply(effect),
  },
  overlay.pictures,
  (state) => ctx.events.emit("history-changed", state),
);
ctx.events.on("items-changed", (change) => history.take(change));
ctx.events.on("fields-changed", (change) => history.takeField(change));
ctx.events.on("document-reset", () => history.clear());
ctx.events.on("document-reset", () => ctx.form.clear());
const items = pageItems(overlay, history);
// Events from the host are subscribed to through the bridge and re-announced
// on ctx.events (typed in HostEventMap) for the modules that act on them.
const unsavedWork = new UnsavedWork(ctx, () => saveCompleted(ctx));
unsavedWork.acceptCloseRequests();
const writer = new JournalWriter(ctx);

const openBtn = document.getElementById("open-btn")!;
const openBtn2 = document.getElementById("open-btn-2")!;

els.imageInput.addEventListener("change", () => void onImageChosen(overlay));
els.imageInput.addEventListener("cancel", () => onImagePickerCancelled(overlay));
openBtn.addEventListener("click", () => void openDocument(ctx, view));
openBtn2.addEventListener("click", () => void openDocument(ctx, view));
els.addTextBtn.addEventListener("click", () => addTextItem(overlay));
els.addImageBtn.addEventListener("click", () => chooseImage(overlay));
void fillDateFormats(els.dateFormat);
els.dateBtn.addEventListener("click", () =>
  ctx.busy.run(async () => {
    const format = els.dateFormat.value;
    const doc = ctx.doc;
    const text = await todayText(isDateFormat(format) ? format : "regional");
    if (ctx.doc === doc) addTextLine(overlay, text);
  }),
);
const placing = new ClickPlacing(overlay);
const together = (add: () => void) => history.together(add);
els.signBtn.addEventListener("click", () =>
  sign({
    fonts: ctx.fonts,
    status: ctx.status,
    pageCount: () => overlay.pageCount,
    place: (signature, everyPage) =>
      placeByClick(overlay, placing, signatureShape(signature.content), {
        prompt: `Click where the ${signature.kind === "initials" ? "initials go" : "signature goes"}${everyPage ? ": the same place on every page" : ""}. Escape cancels.`,
        everyPage,
        together,
      }),
  }),
);
for (const { mark, label } of MARKS) {
  const button = { tick: els.tickBtn, cross: els.crossBtn, dot: els.dotBtn }[mark];
  button.addEventListener("click", () => {
    const fontPt = usableFontSize(els.fontSize.value) ?? DEFAULT_FONT_SIZE;
    void placeByClick(overlay, placing, markShape(mark, fontPt), {
      prompt: `Click where each ${label.toLowerCase()} goes. Escape ends.`,
      repeat: true,
      together,
    });
  });
}
els.saveBtn.addEventListener("click", () => void saveCompleted(ctx));
els.fontSize.addEventListener("input", () => onFontSizeInput(overlay));
els.fontSize.addEventListener("change", () => history.settle());
els.textColor.addEventListener("input", () => onTextColorInput(overlay));
els.textColor.addEventListener("change", () => {
  onTextColorChange(overlay);
  history.settle();
});
els.undoBtn.addEventListener("click", () => history.undo());
els.redoBtn.addEventListener("click", () => history.redo());
ctx.events.on("history-changed", (status) => {
  showHistoryStatus(ctx, status);
  showDocumentName(ctx);
});
ctx.events.on("document-opened", () => showDocumentName(ctx));
followItemsForReaders(overlay);
bindZoomControls(ctx, view);
bindPageControls(ctx, view);
window.addEventListener("keydown", (e) => onUndoKey(history, e));
els.viewport.addEventListener("pointerdown", (e) => onViewportPointerDown(overlay, e));
window.addEventListener("keydown", (e) => onDeleteKey(overlay, e));
window.addEventListener("keydown", (e) => onItemKey(overlay, e));
document.addEventListener("contextmenu", (e) => onContextMenuRequest(overlay, e));
els.contextMenu.addEventListener("click", (e) => onContextMenuClick(overlay, e));
const arrivals = new Arrivals(ctx.busy);
acceptPictureDrops(overlay, arrivals);
// Work to put back comes first; a file handed over waits until that is settled.
void startRecovery({ ctx, view, writer }).finally(() => acceptHandOvers(ctx, view, arrivals));
window.addEventListener("pointerdown", (e) => onWindowPointerDown(overlay, e));
window.addEventListener("keydown", (e) => onEscapeKey(overlay, e));
els.viewport.addEventListener("scroll", () => onViewportScroll(overlay));
