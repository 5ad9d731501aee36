// How large a newly placed picture is shown on its page.

/** The widest a new picture is shown, in CSS px. */
export const MAX_NEW_IMAGE_WIDTH = 220;

export interface ImageBox {
  width: number;
  height: number;
}

/** The width a new picture gets on a layer `layerWidth` px wide: at most 220 px
 * and at most half the page. */
export function newImageWidth(layerWidth: number): number {
  return Math.min(MAX_NEW_IMAGE_WIDTH, layerWidth / 2);
}

/** natural width / natural height, or 1 when the picture reports no usable size. */
export function aspectOf(naturalWidth: number, naturalHeight: number): number {
  const aspect = naturalWidth / naturalHeight;
  return Number.isFinite(aspect) && aspect > 0 ? aspect : 1;
}

/** The shown size of a loaded picture: the new-picture width, height by its aspect. */
export function loadedImageSize(aspect: number, layerWidth: number): ImageBox {
  const width = newImageWidth(layerWidth);
  return { width, height: width / aspect };
}

/** The box shown while the picture is still loading: a square of the new-picture width. */
export function placeholderImageSize(layerWidth: number): ImageBox {
  return loadedImageSize(1, layerWidth);
}
