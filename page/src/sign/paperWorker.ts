// Takes the paper out of a picture of a signature, off the page's thread: a
// 12-megapixel photo is 48 MB of pixels to go through.
/// <reference lib="webworker" />
import { storedPixelSize } from "../core/pictureKind";
import { CELL, paperCells, removePaper, type Rgba } from "./model/paper";
import { encodePng } from "./png";

export interface PaperRequest {
  file: Blob;
}

export interface EncodedPicture {
  png: Uint8Array;
  width: number;
  height: number;
}

/** First the picture without its paper and the picture as it came, small
 * enough to show at once; then the picture as it came at the kept size, for
 * placing it with its paper (a photo's PNG takes a while to encode). */
export type PaperReply =
  | { cleaned: EncodedPicture | null; shown: EncodedPicture }
  | { original: EncodedPicture }
  | { error: string };

/** The longest side a signature picture is kept at: 5 inches at 300 ppi. The
 * paper is looked for at this size too, and the ink kept at it: a signature
 * placed 40 pt high needs 167 px at 300 ppi, which ink a ninth of the photo
 * high has. */
const LONGEST_SIDE = 1500;
/** The longest side of the picture shown as it came: the panel shows it at
 * most 140 px high, twice that on a high-density screen. */
const SHOWN_SIDE = 480;

/** How much of the file is read for its pixel size: a JPEG's frame header
 * comes after its EXIF and other segments, which rarely fill this. */
const HEADER_BYTES = 256 * 1024;

const scope = self as unknown as DedicatedWorkerGlobalScope;

/** The picture decoded straight to the kept size when its header tells how
 * large it is (a 12-megapixel photo is then never held whole), else decoded
 * whole; either way larger than the kept size only when the web view would
 * not scale while decoding. */
async function decode(blob: Blob): Promise<ImageBitmap> {
  const header = new Uint8Array(await blob.slice(0, HEADER_BYTES).arrayBuffer());
  const stored = storedPixelSize(header);
  const scale = stored ? LONGEST_SIDE / Math.max(stored.width, stored.height) : 1;
  if (!stored || scale >= 1) return createImageBitmap(blob);
  // Only the width is given: the height follows the picture's aspect as
  // shown, whichever way its EXIF orientation turns it, and the longest side
  // is the same either way.
  return createImageBitmap(blob, {
    resizeWidth: Math.max(1, Math.round(stored.width * scale)),
    resizeQuality: "high",
  });
}

async function encode(picture: Rgba): Promise<EncodedPicture> {
  return { png: await encodePng(picture), width: picture.width, height: picture.height };
}

function reply(message: PaperReply): void {
  const pictures =
    "cleaned" in message
      ? [message.cleaned, message.shown]
      : "original" in message
        ? [message.original]
        : [];
  scope.postMessage(
    message,
    pictures.flatMap((picture) => (picture ? [picture.png.buffer] : [])),
  );
}

/** `source` drawn no larger than `longest` a side. */
function reduced(source: CanvasImageSource & { width: number; height: number }, longest: number) {
  const scale = Math.min(1, longest / Math.max(source.width, source.height));
  const canvas = new OffscreenCanvas(
    Math.max(1, Math.round(source.width * scale)),
    Math.max(1, Math.round(source.height * scale)),
  );
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) throw new Error("no 2D drawing surface in a worker");
  context.imageSmoothingQuality = "high";
  context.drawImage(source, 0, 0, canvas.width, canvas.height);
  return { canvas, context };
}

scope.onmessage = async (event: MessageEvent<PaperRequest>) => {
  try {
    const bitmap = await decode(event.data.file);
    const kept = reduced(bitmap, LONGEST_SIDE);
    bitmap.close();
    const { width, height } = kept.canvas;
    const small = reduced(kept.canvas, SHOWN_SIDE);
    const smallPixels = small.context.getImageData(0, 0, small.canvas.width, small.canvas.height);
    const shown = encode(smallPixels);
    // The paper is estimated on the picture as shown, with cells as much
    // smaller: it is smooth, and a ninth of the pixels is a ninth of the work.
    const paper = paperCells(
      smallPixels,
      Math.max(1, Math.round((CELL * small.canvas.width) / width)),
    );
    const pixels = kept.context.getImageData(0, 0, width, height);
    const cleaned = removePaper(pixels, paper);
    reply({ cleaned: cleaned && (await encode(cleaned.picture)), shown: await shown });
    reply({ original: await encode(pixels) });
  } catch (failure) {
    reply({ error: failure instanceof Error ? failure.message : String(failure) });
  }
};
