// pdf.js set-up: its worker as a module worker from the page's assets, and the
// places of its optional resources (copied into the assets by the build).
import { GlobalWorkerOptions, getDocument, type PDFDocumentLoadingTask } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

/** Points pdf.js at its worker; called once at start-up, before any opening. */
export function configurePdfJs(): void {
  GlobalWorkerOptions.workerSrc = workerUrl;
}

/** Where the build puts pdf.js's optional resources: character maps (CJK
 * text), standard font data (non-embedded standard fonts), decoder modules
 * (JPEG 2000, JBIG2) and colour profiles (CMYK). */
export const PDFJS_RESOURCES = {
  cMapUrl: "/pdfjs/cmaps/",
  cMapPacked: true,
  standardFontDataUrl: "/pdfjs/standard_fonts/",
  wasmUrl: "/pdfjs/wasm/",
  iccUrl: "/pdfjs/iccs/",
} as const;

/** Starts loading a document from a copy of `bytes`: pdf.js transfers the
 * buffer it is given to its worker, and the caller's bytes must stay whole. */
export function loadDocument(bytes: Uint8Array): PDFDocumentLoadingTask {
  const copy = new Uint8Array(bytes.length);
  copy.set(bytes);
  return getDocument({ data: copy, ...PDFJS_RESOURCES });
}

export type {
  PDFDocumentLoadingTask,
  PDFDocumentProxy,
  PDFPageProxy,
  RenderTask,
} from "pdfjs-dist";
