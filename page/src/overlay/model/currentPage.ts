// Which page the user is looking at: the one whose centre line lies nearest
// the viewport's centre line.

/** A page wrapper's vertical extent in the viewport's scrolled content (CSS px). */
export interface PageBand {
  top: number;
  height: number;
}

/** Index of the page whose centre is nearest `centreLine`; the earlier page on a
 * tie, 0 when there are no pages. */
export function nearestPageIndex(centreLine: number, pages: readonly PageBand[]): number {
  let best = 0;
  let bestDistance = Infinity;
  pages.forEach((band, index) => {
    const distance = Math.abs(band.top + band.height / 2 - centreLine);
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}
