// Pages well away from the view are marked "far": the style sheet lets the
// engine skip their contents' style and layout while they are off screen, so
// a zoom step or a resize, which sizes every page again, lays out only the
// pages near the view (WebKitGTK spent most of a step laying out the whole
// column). Pages near the view stay unmarked: skipping also clips a page's
// contents to its edges, and an item's handles stick out past them.
import type { Session } from "./column";
import { visibleRange } from "./model/renderQueue";

/** How far above and below the view pages stay unmarked, in view heights. */
const NEAR_VIEWS = 1;

/** Marks the pages far from the view and unmarks those near it. */
export function markFarPages(s: Session): void {
  const vp = s.column.ctx.els.viewport;
  const views = s.views;
  const margin = vp.clientHeight * NEAR_VIEWS;
  const near = visibleRange(
    views.length,
    (i) => {
      const w = views[i].wrapper;
      return [w.offsetTop, w.offsetTop + w.offsetHeight];
    },
    vp.scrollTop - margin,
    vp.scrollTop + vp.clientHeight + margin,
  );
  for (let i = 0; i < views.length; i++) {
    const far = i < near.first || i > near.last;
    if (views[i].far === far) continue;
    views[i].far = far;
    views[i].wrapper.classList.toggle("far", far);
  }
}
