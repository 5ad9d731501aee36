// How a page shows its page units: its wrapper carries the page's scale (CSS
// px per page unit) as a custom property, and everything on the page (the
// wrapper's own size, the items' places, sizes and font sizes) is a multiple
// of it. A zoom step writes one number per page and moves nothing else, so
// every item stays on its spot of the page at every zoom.

const SCALE_PROPERTY = "--scale";

/** Sets the scale of the page shown by `wrapper`. */
export function setPageScale(wrapper: HTMLElement, scale: number): void {
  wrapper.style.setProperty(SCALE_PROPERTY, String(scale));
}

/** The scale of the page `el` is on (the wrapper or anything inside it);
 * 1 when it has none. */
export function pageScaleOf(el: Element): number {
  const wrapper = el.closest<HTMLElement>(".page");
  const scale = wrapper ? Number(wrapper.style.getPropertyValue(SCALE_PROPERTY)) : NaN;
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}

/** A CSS length of `units` page units on the page it is used in. */
export function pageLength(units: number): string {
  return `calc(var(${SCALE_PROPERTY}) * ${units}px)`;
}
