// What a screen reader calls the document's parts: each page a region with its
// number, each item by its kind and, for a text, how it begins.

/** How many characters of a text item's text its name carries. */
export const NAME_TEXT_LENGTH = 40;

/** "Page 3 of 12" for the page at index 2 of twelve. */
export function pageRegionName(pageIndex: number, pageCount: number): string {
  return `Page ${pageIndex + 1} of ${pageCount}`;
}

/** A text item's name: "Text: " and the first 40 characters of its text, its
 * lines joined by spaces (a name is read as one line); a picture is "Picture". */
export function itemName(item: { type: "text"; text: string } | { type: "image" }): string {
  if (item.type === "image") return "Picture";
  const oneLine = item.text.replace(/\s+/g, " ").trim();
  if (oneLine === "") return "Text: empty";
  // Whole characters: a name never ends in half of a surrogate pair.
  return `Text: ${Array.from(oneLine).slice(0, NAME_TEXT_LENGTH).join("")}`;
}

/** The document's title as the window's reader announces it. */
export function documentTitle(fileName: string, modified: boolean): string {
  if (fileName === "") return "Velloria";
  return `${fileName}${modified ? " (modified)" : ""} — Velloria`;
}
