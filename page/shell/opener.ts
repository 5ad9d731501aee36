// The URL opener's addition: a click on an outward link (a new-window link,
// or any link with Ctrl or Shift held) opens it with the desktop's own
// application instead of navigating the page away.
import type { VelloriaShell } from "./api";

const SCHEMES = ["http:", "https:", "mailto:", "tel:"];

function install(): void {
  const shell: VelloriaShell | undefined = window.__velloriaShell;
  if (!shell) return;
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target instanceof Element ? event.target : null;
    const link = target ? target.closest("a") : null;
    if (!link || typeof link.href !== "string" || link.href === "") return;
    let url: URL;
    try {
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!SCHEMES.includes(url.protocol)) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    shell.invoke("plugin:opener|open_url", { url: url.href }).catch((reason) => {
      console.error(reason);
    });
  });
}

install();
