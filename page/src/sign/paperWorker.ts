// Takes the paper out of a picture of a signature, off the page's thread: a
// 12-megapixel photo is 48 MB of pixels to go through.
/// <reference lib="webworker" />
import { removePaper, type Rgba } from "./model/paper";

export interface PaperRequest {
  bytes: Uint8Array;
}

export interface EncodedPicture {
  png: Uint8Array;
  width: number;
  height: number;
}

export type PaperReply =
  { cleaned: EncodedPicture | null; original: EncodedPicture } | { error: string };

/** The longest side a signature picture is kept at: 5 inches at 300 ppi. */
const LONGEST_SIDE = 1500;
/** The longest side the paper is looked for at: the kept size. The ink is
 * then kept at the photo's resolution at this size; a signature placed 40 pt
 * high needs 167 px at 300 ppi, which ink a ninth of the photo high has. */
const WORKING_SIDE = LONGEST_SIDE;

const scope = self as unknown as DedicatedWorkerGlobalScope;

async function encode(picture: Rgba | ImageBitmap): Promise<EncodedPicture> {
  const scale = Math.min(1, LONGEST_SIDE / Math.max(picture.width, picture.height));
  const width = Math.max(1, Math.round(picture.width * scale));
  const height = Math.max(1, Math.round(picture.height * scale));
  let source: CanvasImageSource;
  if ("data" in picture) {
    const full = new OffscreenCanvas(picture.width, picture.height);
    full
      .getContext("2d")!
      .putImageData(
        new ImageData(
          picture.data as Uint8ClampedArray<ArrayBuffer>,
          picture.width,
          picture.height,
        ),
        0,
        0,
      );
    source = full;
  } else {
    source = picture;
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d")!;
  context.imageSmoothingQuality = "high";
  context.drawImage(source, 0, 0, width, height);
  const blob = await canvas.convertToBlob({ type: "image/png" });
  return { png: new Uint8Array(await blob.arrayBuffer()), width, height };
}

scope.onmessage = async (event: MessageEvent<PaperRequest>) => {
  let reply: PaperReply;
  try {
    const bitmap = await createImageBitmap(new Blob([event.data.bytes as BlobPart]));
    // The paper is found at the kept size: a 12-megapixel photo is read at
    // 1.7 megapixels.
    const scale = Math.min(1, WORKING_SIDE / Math.max(bitmap.width, bitmap.height));
    const width = Math.max(1, Math.round(bitmap.width * scale));
    const height = Math.max(1, Math.round(bitmap.height * scale));
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (!context) throw new Error("no 2D drawing surface in a worker");
    context.imageSmoothingQuality = "high";
    context.drawImage(bitmap, 0, 0, width, height);
    // The picture with its paper is encoded while the paper is taken out.
    const original = encode(bitmap);
    const pixels = context.getImageData(0, 0, width, height);
    const cleaned = removePaper({ width: pixels.width, height: pixels.height, data: pixels.data });
    reply = { cleaned: cleaned && (await encode(cleaned.picture)), original: await original };
    bitmap.close();
  } catch (failure) {
    reply = { error: failure instanceof Error ? failure.message : String(failure) };
  }
  scope.postMessage(reply);
};
