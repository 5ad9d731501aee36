// The ways the user moves through the pages: the toolbar's page box ("3 / 14":
// a number typed and Enter goes there), Page Up, Page Down, Home and End, and
// the current page (the one most in view) shown in the box and told to screen
// readers once it changes.
import type { PageContext } from "../context";
import { pageRegionName } from "../core/accessibleNames";
import { focusInEditableText } from "../editingFocus";
import { typedPage } from "./model/pageNav";
import { selectOnFocus } from "./selectOnFocus";
import type { DocumentView, PageKey } from "./render";

const PAGE_KEYS: ReadonlySet<string> = new Set<PageKey>(["PageUp", "PageDown", "Home", "End"]);

/** How long the current page must stay the same before it is announced, ms:
 * a fling through twenty pages is told as the page it stops at. */
const ANNOUNCE_AFTER_MS = 300;

export function bindPageControls(ctx: PageContext, view: DocumentView): void {
  const { els, events, status } = ctx;
  const input = els.pageInput;
  let typing = false;
  /** The page last told to screen readers, of the document shown. */
  let announced: number | null = null;
  let announceTimer: ReturnType<typeof setTimeout> | undefined;
  let frame = 0;

  const showPlace = () => {
    const place = view.page();
    input.disabled = place === null;
    els.pageCount.textContent = place ? `/ ${place.count}` : "";
    // What the user is typing stays until it is committed or dropped.
    if (!typing) input.value = place ? String(place.index + 1) : "";
    if (!place || place.index === announced) {
      clearTimeout(announceTimer);
      return;
    }
    clearTimeout(announceTimer);
    announceTimer = setTimeout(() => {
      const now = view.page();
      if (!now || now.index === announced) return;
      announced = now.index;
      els.pageAnnouncer.textContent = pageRegionName(now.index, now.count);
    }, ANNOUNCE_AFTER_MS);
  };
  // Scrolling fires many events a frame; the place is read once per frame.
  const follow = () => {
    if (frame === 0) {
      frame = requestAnimationFrame(() => {
        frame = 0;
        showPlace();
      });
    }
  };

  events.on("document-reset", () => {
    // A new document starts on its first page, shown without being told.
    clearTimeout(announceTimer);
    announced = 0;
    els.pageAnnouncer.textContent = "";
    follow();
  });
  events.on("page-laid-out", follow);
  events.on("zoom-changed", follow);
  els.viewport.addEventListener("scroll", follow, { passive: true });

  /** The box shows the current page again, whatever was typed. */
  const putBack = () => {
    typing = false;
    showPlace();
  };
  const goToTyped = () => {
    const place = view.page();
    if (place) {
      const typed = typedPage(input.value, place.count);
      if ("problem" in typed) status.show(typed.problem, "error");
      else if (!view.goToPage(typed.index)) {
        status.show(`Page ${typed.index + 1} is still being laid out. Try again in a moment.`);
      }
    }
    // Shown at once: the scroll's own event comes a frame later.
    putBack();
  };

  input.addEventListener("input", () => (typing = true));
  selectOnFocus(input);
  input.addEventListener("blur", putBack);
  input.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      goToTyped();
      input.select();
    } else if (e.key === "Escape") {
      e.preventDefault();
      putBack();
      input.blur();
    }
  });

  window.addEventListener("keydown", (e) => {
    if (!PAGE_KEYS.has(e.key) || e.defaultPrevented) return;
    if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
    // In a text box or a text being edited the keys move the caret.
    if (focusInEditableText(document.activeElement, true)) return;
    if (view.page() === null) return;
    e.preventDefault();
    view.pageKey(e.key as PageKey);
  });
}
