// Pictures carry more pixels than the saved page can use (a phone photo placed
// as a small signature): the copy gets them at the saved resolution, the item
// keeps its own bytes, so enlarging it later and saving again uses them all.
import { reducedPixelSize, type PixelSize } from "../core/pictureKind";
import { encodeCanvas } from "../pictureCanvas";
import type { EmbeddedPicture, PictureFitter } from "./compose";

const JPEG_QUALITY = 0.9;

/** Gives the thread back for a turn, so notices and input are served between
 * the long steps of a reduction. */
const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function decodedImage(bytes: Uint8Array, isPng: boolean): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(
    new Blob([bytes.slice()], { type: isPng ? "image/png" : "image/jpeg" }),
  );
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    return img;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** Halves the picture on a scratch surface until it is within twice the
 * target, so the last step samples every source pixel it stands for. */
async function halvedTowards(img: HTMLImageElement, target: PixelSize): Promise<CanvasImageSource> {
  let source: CanvasImageSource = img;
  let width = img.naturalWidth;
  let height = img.naturalHeight;
  while (width > 2 * target.width && height > 2 * target.height) {
    const canvas = document.createElement("canvas");
    canvas.width = Math.ceil(width / 2);
    canvas.height = Math.ceil(height / 2);
    const context = canvas.getContext("2d");
    if (!context) break;
    context.imageSmoothingQuality = "high";
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
    if (source instanceof HTMLCanvasElement) source.width = source.height = 0;
    source = canvas;
    width = canvas.width;
    height = canvas.height;
    await nextTurn();
  }
  return source;
}

/** The fitter a save in the web view uses: decodes as the item shows the
 * picture (JPEGs upright by their EXIF orientation), reduces and encodes it
 * again in the picture's own kind. Results are shared by items that show the
 * same bytes at the same size. */
export function makePictureFitter(): PictureFitter {
  const done = new Map<Uint8Array, Map<string, Promise<EmbeddedPicture>>>();
  return (picture, widthIn, heightIn) => {
    let bySize = done.get(picture.bytes);
    if (!bySize) done.set(picture.bytes, (bySize = new Map()));
    const key = `${widthIn}x${heightIn}`;
    let result = bySize.get(key);
    if (!result) {
      result = fit(picture, widthIn, heightIn);
      bySize.set(key, result);
    }
    return result;
  };
}

async function fit(
  picture: EmbeddedPicture,
  widthIn: number,
  heightIn: number,
): Promise<EmbeddedPicture> {
  const img = await decodedImage(picture.bytes, picture.isPng);
  const target = reducedPixelSize(
    { width: img.naturalWidth, height: img.naturalHeight },
    widthIn,
    heightIn,
  );
  if (!target) return picture;
  await nextTurn();
  const source = await halvedTowards(img, target);
  const type = picture.isPng ? "image/png" : "image/jpeg";
  const bytes = await encodeCanvas(source, target.width, target.height, type, JPEG_QUALITY);
  if (source instanceof HTMLCanvasElement) source.width = source.height = 0;
  // A re-encoded JPEG holds upright pixels and no orientation of its own. Fewer
  // pixels that still take more bytes (a drawing stored as a tiny JPEG) are no gain.
  return bytes.length < picture.bytes.length ? { bytes, isPng: picture.isPng } : picture;
}
