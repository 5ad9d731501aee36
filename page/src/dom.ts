// The elements of the markup, found once by id when the page script starts.

export interface Elements {
  pages: HTMLDivElement;
  viewport: HTMLElement;
  emptyState: HTMLDivElement;
  status: HTMLDivElement;
  docTitle: HTMLSpanElement;
  docName: HTMLSpanElement;
  docModified: HTMLSpanElement;
  undoBtn: HTMLButtonElement;
  redoBtn: HTMLButtonElement;
  fontSize: HTMLInputElement;
  textColor: HTMLInputElement;
  imageInput: HTMLInputElement;
  addTextBtn: HTMLButtonElement;
  addImageBtn: HTMLButtonElement;
  signBtn: HTMLButtonElement;
  dateBtn: HTMLButtonElement;
  tickBtn: HTMLButtonElement;
  crossBtn: HTMLButtonElement;
  dotBtn: HTMLButtonElement;
  dateFormat: HTMLSelectElement;
  saveBtn: HTMLButtonElement;
  contextMenu: HTMLDivElement;
  zoomOutBtn: HTMLButtonElement;
  zoomInput: HTMLInputElement;
  zoomSteps: HTMLDataListElement;
  zoomInBtn: HTMLButtonElement;
  fitWidthBtn: HTMLButtonElement;
  fitPageBtn: HTMLButtonElement;
  pageInput: HTMLInputElement;
  pageCount: HTMLSpanElement;
  pageAnnouncer: HTMLDivElement;
}

function byId<T extends HTMLElement>(doc: Document, id: string): T {
  const el = doc.getElementById(id);
  if (!el) throw new Error(`The page has no element #${id}`);
  return el as T;
}

export function lookupElements(doc: Document = document): Elements {
  return {
    pages: byId(doc, "pages"),
    viewport: byId(doc, "viewport"),
    emptyState: byId(doc, "empty-state"),
    status: byId(doc, "status"),
    docTitle: byId(doc, "doc-title"),
    docName: byId(doc, "doc-name"),
    docModified: byId(doc, "doc-modified"),
    undoBtn: byId(doc, "undo-btn"),
    redoBtn: byId(doc, "redo-btn"),
    fontSize: byId(doc, "font-size"),
    textColor: byId(doc, "text-color"),
    imageInput: byId(doc, "image-file-input"),
    addTextBtn: byId(doc, "add-text-btn"),
    addImageBtn: byId(doc, "add-image-btn"),
    signBtn: byId(doc, "sign-btn"),
    dateBtn: byId(doc, "date-btn"),
    tickBtn: byId(doc, "tick-btn"),
    crossBtn: byId(doc, "cross-btn"),
    dotBtn: byId(doc, "dot-btn"),
    dateFormat: byId(doc, "date-format"),
    saveBtn: byId(doc, "save-btn"),
    contextMenu: byId(doc, "context-menu"),
    zoomOutBtn: byId(doc, "zoom-out-btn"),
    zoomInput: byId(doc, "zoom-input"),
    zoomSteps: byId(doc, "zoom-steps"),
    zoomInBtn: byId(doc, "zoom-in-btn"),
    fitWidthBtn: byId(doc, "fit-width-btn"),
    fitPageBtn: byId(doc, "fit-page-btn"),
    pageInput: byId(doc, "page-input"),
    pageCount: byId(doc, "page-count"),
    pageAnnouncer: byId(doc, "page-announcer"),
  };
}
