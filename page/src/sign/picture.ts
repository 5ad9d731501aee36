// A picture of a signature made ready: its paper taken out in a worker.
import type { EncodedPicture, PaperReply, PaperRequest } from "./paperWorker";

export const NO_SIGNATURE = "No signature found in this picture.";

export interface PreparedPicture {
  /** The picture without its paper, or null when it holds no ink. */
  cleaned: EncodedPicture | null;
  /** The picture as it came, small, to show beside it. */
  shown: EncodedPicture;
  /** The picture as it came at the kept size, for placing it with its paper;
   * null when it could not be made. Settles after the rest. */
  original: Promise<EncodedPicture | null>;
}

const startWorker = () =>
  new Worker(new URL("./paperWorker.ts", import.meta.url), { type: "module" });

/** A worker started before a picture is chosen: its script loads while the
 * user picks the file, not after. */
let ready: Worker | null = null;

/** Starts a worker for the next picture, unless one is ready. */
export function readyWorker(): void {
  try {
    ready ??= startWorker();
  } catch {
    // The picture chosen will say why no worker starts.
  }
}

/** Lets go of the worker kept ready. */
export function dropReadyWorker(): void {
  ready?.terminate();
  ready = null;
}

/** The picture in `file` with and without its paper, or the reason it cannot
 * be used. The worker reads the file itself: the page's thread never holds
 * its bytes. */
export function preparePicture(file: Blob): Promise<PreparedPicture | { error: string }> {
  let worker: Worker;
  try {
    worker = ready ?? startWorker();
    ready = null;
  } catch (failure) {
    return Promise.resolve({ error: String(failure) });
  }
  return new Promise((resolve) => {
    let keepOriginal: (original: EncodedPicture | null) => void = () => {};
    const original = new Promise<EncodedPicture | null>((ok) => (keepOriginal = ok));
    const end = () => {
      worker.terminate();
      keepOriginal(null);
    };
    worker.onmessage = (event: MessageEvent<PaperReply>) => {
      const reply = event.data;
      if ("cleaned" in reply) {
        resolve({ cleaned: reply.cleaned, shown: reply.shown, original });
        return;
      }
      if ("original" in reply) keepOriginal(reply.original);
      else resolve(reply);
      end();
    };
    worker.onerror = (event) => {
      resolve({ error: event.message || "the picture could not be read" });
      end();
    };
    const request: PaperRequest = { file };
    worker.postMessage(request);
  });
}
