// A picture of a signature made ready: its paper taken out in a worker.
import type { PaperReply, PaperRequest } from "./paperWorker";

export const NO_SIGNATURE = "No signature found in this picture.";

/** The picture with and without its paper, or the reason it cannot be used. */
export function preparePicture(bytes: Uint8Array): Promise<PaperReply> {
  let worker: Worker;
  try {
    worker = new Worker(new URL("./paperWorker.ts", import.meta.url), { type: "module" });
  } catch (failure) {
    return Promise.resolve({ error: String(failure) });
  }
  return new Promise((resolve) => {
    const done = (reply: PaperReply) => {
      worker.terminate();
      resolve(reply);
    };
    worker.onmessage = (event: MessageEvent<PaperReply>) => done(event.data);
    worker.onerror = (event) => done({ error: event.message || "the picture could not be read" });
    const request: PaperRequest = { bytes: bytes.slice() };
    worker.postMessage(request, [request.bytes.buffer]);
  });
}
