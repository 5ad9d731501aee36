// pdf.js set-up: its worker as a module worker from the page's assets, and the
// places of its optional resources (copied into the assets by the build).
import {
  AnnotationMode,
  GlobalWorkerOptions,
  PDFWorker,
  getDocument,
  type PDFDocumentLoadingTask,
} from "pdfjs-dist";
// The build changes and minifies the worker (page/vite/pdfWorkerPatch.ts).
import workerUrl from "pdfjs-dist/build/pdf.worker.mjs?url";

/** How pages are drawn: widgets from the file's own looks, except where the
 * page's storage says otherwise (a state the user chose, a widget this
 * program draws itself). Without storage entries it draws as the file says. */
export const DRAWING_MODE = AnnotationMode.ENABLE_STORAGE;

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

/** pdf.js's workers: one for the page, in the context. */
export class PdfWorkers {
  private worker: PDFWorker | null = null;
  /** How many documents each worker still holds (loaded and not yet freed). */
  private readonly holding = new Map<PDFWorker, number>();
  private readonly workerOf = new WeakMap<PDFDocumentLoadingTask, PDFWorker>();

  /** The worker that parses documents, started on first use and kept for the
   * next opening (starting one means loading and compiling its large script).
   * Calling it early, while the user picks a file, hides that cost. */
  warmUp(): PDFWorker {
    if (!this.worker || this.worker.destroyed) {
      this.worker = new PDFWorker();
      // For the start-up benchmark: when the worker first answers.
      this.worker.promise.then(
        () => performance.mark("velloria:worker-ready"),
        () => {},
      );
    }
    return this.worker;
  }

  /** Frees `task`'s document in its worker. `busy`: the worker may still be
   * working on it (an opening abandoned half-way): a document that takes long to
   * parse must not hold up the next opening, which starts a fresh worker. A
   * worker set aside so ends once it holds no document, so the document still
   * shown keeps drawing from it meanwhile. */
  release(task: PDFDocumentLoadingTask, busy: boolean): void {
    const used = this.workerOf.get(task);
    if (busy && used === this.worker) this.worker = null;
    void task
      .destroy()
      .catch(() => {})
      .finally(() => {
        if (!used) return;
        const left = (this.holding.get(used) ?? 1) - 1;
        if (left > 0) {
          this.holding.set(used, left);
          return;
        }
        this.holding.delete(used);
        if (used !== this.worker) used.destroy();
      });
  }

  /** Starts loading a document from a copy of `bytes`: pdf.js transfers the
   * buffer it is given to its worker, and the caller's bytes must stay whole.
   * `release` frees it.
   *
   * A document never becomes JavaScript here: pdf.js 6 draws font outlines from
   * path data and compiles PostScript functions to WebAssembly (it has no
   * `isEvalSupported` switch any more, and the page's content policy refuses
   * eval anyway), runs a document's own scripts only through a scripting
   * manager the page does not have, and leaves XFA forms off. */
  load(bytes: Uint8Array, password = ""): PDFDocumentLoadingTask {
    const copy = new Uint8Array(bytes.length);
    copy.set(bytes);
    const used = this.warmUp();
    const task = getDocument({
      data: copy,
      worker: used,
      enableXfa: false,
      ...PDFJS_RESOURCES,
      ...(password ? { password } : {}),
    });
    this.workerOf.set(task, used);
    this.holding.set(used, (this.holding.get(used) ?? 0) + 1);
    return task;
  }
}

export { OPS, Util } from "pdfjs-dist";
export type {
  PDFDocumentLoadingTask,
  PDFDocumentProxy,
  PDFPageProxy,
  RenderTask,
} from "pdfjs-dist";
