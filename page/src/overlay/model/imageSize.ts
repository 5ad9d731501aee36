// How large a newly placed picture is shown on its page. Sizes are page units
// unless they say otherwise.

/** The widest a new picture is shown, CSS px on screen. */
export const MAX_NEW_IMAGE_WIDTH = 220;

export interface ImageBox {
  width: number;
  height: number;
}

/** The width a new picture gets on a page `pageWidth` wide shown at `scale`
 * CSS px per unit: at most 220 px on screen and at most half the page. */
export function newImageWidth(pageWidth: number, scale: number): number {
  return Math.min(MAX_NEW_IMAGE_WIDTH / scale, pageWidth / 2);
}

/** natural width / natural height, or 1 when the picture reports no usable size. */
export function aspectOf(naturalWidth: number, naturalHeight: number): number {
  const aspect = naturalWidth / naturalHeight;
  return Number.isFinite(aspect) && aspect > 0 ? aspect : 1;
}

/** The shown size of a loaded picture `width` wide: the height by its aspect. */
export function loadedImageSize(aspect: number, width: number): ImageBox {
  return { width, height: width / aspect };
}

/** The box shown while the picture is still loading: a square `width` wide. */
export function placeholderImageSize(width: number): ImageBox {
  return loadedImageSize(1, width);
}

/** The height a signature is placed at, points. */
export const SIGNATURE_HEIGHT = 40;

/** A new signature's size on a page of `page` size: 40 pt high by its aspect,
 * but never wider than 90 % of the page nor taller than half of it. */
export function signatureSize(aspect: number, page: ImageBox): ImageBox {
  let height = SIGNATURE_HEIGHT;
  let width = height * aspect;
  const shrink = Math.min(1, (page.width * 0.9) / width, (page.height * 0.5) / height);
  width *= shrink;
  height *= shrink;
  return { width, height };
}
