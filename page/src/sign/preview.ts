// A signature drawn small: in the kept list, and as the panel's result.
import { INKS, svgPath } from "./model/strokes";
import type { SignatureContent } from "./model/kept";

const SVG = "http://www.w3.org/2000/svg";

/** An element showing `content`; `urls` collects the blob URLs it made, for
 * the caller to let go of. */
export function previewOf(doc: Document, content: SignatureContent, urls: string[]): Element {
  switch (content.way) {
    case "draw": {
      const { drawn } = content;
      const svg = doc.createElementNS(SVG, "svg");
      svg.classList.add("sign-preview");
      svg.setAttribute("viewBox", `0 0 ${drawn.width} ${drawn.height}`);
      svg.setAttribute("aria-hidden", "true");
      const path = doc.createElementNS(SVG, "path");
      path.setAttribute("d", svgPath(drawn.strokes));
      path.setAttribute("fill", "none");
      path.setAttribute("stroke", INKS[drawn.ink]);
      path.setAttribute("stroke-width", String(drawn.thickness));
      path.setAttribute("stroke-linecap", "round");
      path.setAttribute("stroke-linejoin", "round");
      svg.append(path);
      return svg;
    }
    case "type": {
      const span = doc.createElement("span");
      span.className = "sign-preview sign-typed";
      span.textContent = content.typed.text;
      span.style.fontFamily = `"${content.typed.family}"`;
      span.style.color = INKS[content.typed.ink];
      span.setAttribute("aria-hidden", "true");
      return span;
    }
    case "picture": {
      const img = doc.createElement("img");
      img.className = "sign-preview";
      img.alt = "";
      const url = URL.createObjectURL(
        new Blob([content.picture.png.slice()], { type: "image/png" }),
      );
      urls.push(url);
      img.src = url;
      return img;
    }
  }
}
