// pdf.js set-up: its worker as a module worker from the page's assets, and the
// places of its optional resources (copied into the assets by the build).
import {
  GlobalWorkerOptions,
  PDFWorker,
  getDocument,
  type PDFDocumentLoadingTask,
} from "pdfjs-dist";
// The build changes and minifies the worker (page/vite/pdfWorkerPatch.ts).
import workerUrl from "pdfjs-dist/build/pdf.worker.mjs?url";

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

let worker: PDFWorker | null = null;

/** The worker that parses documents, started on first use and kept for the
 * next opening (starting one means loading and compiling its large script).
 * Calling it early, while the user picks a file, hides that cost. */
export function warmUpPdfJs(): PDFWorker {
  if (!worker || worker.destroyed) worker = new PDFWorker();
  return worker;
}

/** Gives up the current worker once `task` has let go of it: for an opening
 * abandoned while the worker may still be busy with it (a document that takes
 * long to parse must not hold up the next one). */
export function discardWorker(task: PDFDocumentLoadingTask): void {
  const old = worker;
  worker = null;
  void task
    .destroy()
    .catch(() => {})
    .finally(() => old?.destroy());
}

/** Starts loading a document from a copy of `bytes`: pdf.js transfers the
 * buffer it is given to its worker, and the caller's bytes must stay whole.
 * Destroying the task frees the document in the worker.
 *
 * A document never becomes JavaScript here: pdf.js 6 draws font outlines from
 * path data and compiles PostScript functions to WebAssembly (it has no
 * `isEvalSupported` switch any more, and the page's content policy refuses
 * eval anyway), runs a document's own scripts only through a scripting
 * manager the page does not have, and leaves XFA forms off. */
export function loadDocument(bytes: Uint8Array, password = ""): PDFDocumentLoadingTask {
  const copy = new Uint8Array(bytes.length);
  copy.set(bytes);
  return getDocument({
    data: copy,
    worker: warmUpPdfJs(),
    enableXfa: false,
    ...PDFJS_RESOURCES,
    ...(password ? { password } : {}),
  });
}

export type {
  PDFDocumentLoadingTask,
  PDFDocumentProxy,
  PDFPageProxy,
  RenderTask,
} from "pdfjs-dist";
