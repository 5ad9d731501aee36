// Turns a chosen file's bytes into a picture the document writer can embed:
// PNG and JPEG stay as they are, anything else the web view can show becomes a
// PNG once, when it is placed, so that saving can never fail on it later.
import {
  PLACEABLE_FORMATS,
  gifFrameCount,
  pictureKindOf,
  pngIsComplete,
} from "../core/pictureKind";
import { isDrawingSvg } from "../core/drawing";
import { encodeCanvas } from "../pictureCanvas";
import type { ReencodeReply, ReencodeRequest } from "./pictureWorker";

export interface PlaceablePicture {
  bytes: Uint8Array;
  isPng: boolean;
  /** Set when the picture had more to it than the item keeps (an animated GIF). */
  notice: string | null;
}

/** The notice for bytes the web view cannot show as a picture. */
export function notAPictureText(fileName: string): string {
  return `“${fileName}” is not a picture Velloria can place (${PLACEABLE_FORMATS}).`;
}

/** The picture as the web view decodes it (an animated one at its first frame),
 * or null when the web view cannot show the bytes. */
async function decodeShown(bytes: Uint8Array): Promise<HTMLImageElement | null> {
  const url = URL.createObjectURL(new Blob([bytes.slice()]));
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    return img.naturalWidth > 0 && img.naturalHeight > 0 ? img : null;
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The picture re-encoded as PNG in a worker, or null when the web view has
 * no worker drawing surface (the caller then encodes on the page's thread). */
function pngInWorker(bytes: Uint8Array): Promise<Uint8Array | null> {
  let worker: Worker;
  try {
    worker = new Worker(new URL("./pictureWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return Promise.resolve(null);
  }
  return new Promise((resolve) => {
    const done = (result: Uint8Array | null) => {
      worker.terminate();
      resolve(result);
    };
    worker.onmessage = (event: MessageEvent<ReencodeReply>) =>
      done("bytes" in event.data ? event.data.bytes : null);
    worker.onerror = () => done(null);
    const request: ReencodeRequest = { bytes: bytes.slice(), type: "image/png" };
    worker.postMessage(request, [request.bytes.buffer]);
  });
}

/** The picture to place for a chosen file, or null when it is no picture the
 * web view can show. */
export async function placeablePicture(
  bytes: Uint8Array,
  fileName: string,
): Promise<PlaceablePicture | null> {
  // A drawing made by the Sign panel stays a drawing: the file gets its strokes.
  if (isDrawingSvg(bytes)) return { bytes, isPng: false, notice: null };
  const kind = pictureKindOf(bytes);
  const img = await decodeShown(bytes);
  if (!img) return null;
  if (kind === "jpeg") return { bytes, isPng: false, notice: null };
  if (kind === "png" && pngIsComplete(bytes)) return { bytes, isPng: true, notice: null };
  const png =
    (await pngInWorker(bytes)) ??
    (await encodeCanvas(img, img.naturalWidth, img.naturalHeight, "image/png"));
  const notice =
    kind === "gif" && gifFrameCount(bytes) > 1
      ? `Only the first frame of “${fileName}” is kept.`
      : null;
  return { bytes: png, isPng: true, notice };
}
