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

/** The picture with and without its paper, or the reason it cannot be used. */
export function preparePicture(bytes: Uint8Array): Promise<PreparedPicture | { error: string }> {
  let worker: Worker;
  try {
    worker = new Worker(new URL("./paperWorker.ts", import.meta.url), { type: "module" });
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
    const request: PaperRequest = { bytes: bytes.slice() };
    worker.postMessage(request, [request.bytes.buffer]);
  });
}
