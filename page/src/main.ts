// Start-up: point pdf.js at its worker, find the elements, bind the page-wide
// handlers in their order.
import "./style.css";
import { lookupElements } from "./dom";
import { configurePdfJs } from "./view/pdfjs";
import { openDocument } from "./view/open";
import {
  addTextItem,
  chooseImage,
  onImageChosen,
  onFontSizeInput,
  onTextColorInput,
  onViewportPointerDown,
} from "./overlay/items";
import { onDeleteKey } from "./overlay/gestures";
import {
  onContextMenuRequest,
  onContextMenuClick,
  onWindowPointerDown,
  onEscapeKey,
  onViewportScroll,
} from "./overlay/contextMenu";
import { saveCompleted } from "./output/save";

configurePdfJs();
const els = lookupElements(document);
const openBtn = document.getElementById("open-btn")!;
const openBtn2 = document.getElementById("open-btn-2")!;

els.imageInput.addEventListener("change", onImageChosen);
openBtn.addEventListener("click", () => void openDocument());
openBtn2.addEventListener("click", () => void openDocument());
els.addTextBtn.addEventListener("click", () => addTextItem());
els.addImageBtn.addEventListener("click", () => chooseImage());
els.saveBtn.addEventListener("click", () => void saveCompleted());
els.fontSize.addEventListener("input", onFontSizeInput);
els.textColor.addEventListener("input", onTextColorInput);
els.viewport.addEventListener("pointerdown", onViewportPointerDown);
window.addEventListener("keydown", onDeleteKey);
document.addEventListener("contextmenu", onContextMenuRequest);
els.contextMenu.addEventListener("click", onContextMenuClick);
window.addEventListener("pointerdown", onWindowPointerDown);
window.addEventListener("keydown", onEscapeKey);
els.viewport.addEventListener("scroll", onViewportScroll);
