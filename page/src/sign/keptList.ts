// The kept signatures of one kind in the Sign panel: each can be placed,
// renamed or deleted.
import { actionButton, element } from "./controls";
import { deleteKept, renameKept, type KeptEntry } from "./library";
import { readKept, type SignatureContent, type SignatureKind } from "./model/kept";
import { previewOf } from "./preview";

export interface KeptSignatureShown {
  entry: KeptEntry;
  content: SignatureContent;
}

export class KeptList {
  readonly section: HTMLElement;
  private readonly heading: HTMLHeadingElement;
  private readonly list: HTMLUListElement;
  private readonly empty: HTMLParagraphElement;
  private urls: string[] = [];
  /** Every kept signature whose content could be read, both kinds. */
  shown: KeptSignatureShown[] = [];
  /** How many entries the host listed but the page could not read. */
  unreadable = 0;

  constructor(
    doc: Document,
    private readonly place: (kept: KeptSignatureShown) => void,
    private readonly say: (text: string) => void,
  ) {
    this.section = element(doc, "section", "sign-kept");
    this.heading = element(doc, "h3", undefined, "Kept signatures");
    this.heading.id = "sign-kept-heading";
    this.section.setAttribute("aria-labelledby", this.heading.id);
    this.list = element(doc, "ul");
    this.empty = element(doc, "p", "sign-note", "None kept yet.");
    this.section.append(this.heading, this.empty, this.list);
  }

  /** Takes the host's list (content read, damaged entries counted). */
  take(entries: readonly KeptEntry[]): void {
    this.shown = [];
    this.unreadable = 0;
    for (const entry of entries) {
      const content = readKept(entry.way, entry.data);
      if (content) this.shown.push({ entry, content });
      else this.unreadable++;
    }
  }

  names(kind: SignatureKind): string[] {
    return this.shown.filter((s) => s.entry.kind === kind).map((s) => s.entry.name);
  }

  count(kind: SignatureKind): number {
    return this.names(kind).length;
  }

  show(kind: SignatureKind): void {
    const doc = this.section.ownerDocument;
    for (const url of this.urls.splice(0)) URL.revokeObjectURL(url);
    this.heading.textContent = kind === "initials" ? "Kept initials" : "Kept signatures";
    this.list.replaceChildren();
    const mine = this.shown.filter((s) => s.entry.kind === kind);
    this.empty.hidden = mine.length > 0;
    for (const kept of mine) {
      const item = element(doc, "li", "sign-kept-item");
      const place = actionButton(doc, "", `Place “${kept.entry.name}”`);
      place.classList.add("sign-kept-place");
      place.append(
        previewOf(doc, kept.content, this.urls),
        element(doc, "span", undefined, kept.entry.name),
      );
      place.addEventListener("click", () => this.place(kept));
      const rename = actionButton(doc, "Rename", `Rename “${kept.entry.name}”`);
      rename.addEventListener("click", () => this.startRename(item, kept, kind));
      const remove = actionButton(doc, "Delete", `Delete “${kept.entry.name}”`);
      remove.addEventListener("click", () => void this.remove(kept, kind));
      item.append(place, rename, remove);
      this.list.append(item);
    }
  }

  private startRename(item: HTMLLIElement, kept: KeptSignatureShown, kind: SignatureKind): void {
    const doc = item.ownerDocument;
    const input = element(doc, "input");
    input.type = "text";
    input.value = kept.entry.name;
    input.setAttribute("aria-label", `New name for “${kept.entry.name}”`);
    const save = actionButton(doc, "Save name");
    const finish = async () => {
      const name = input.value.trim();
      if (name === "" || name === kept.entry.name) return this.show(kind);
      try {
        await renameKept(kept.entry.id, name);
        kept.entry.name = name;
        this.say(`Renamed to “${name}”.`);
      } catch (failure) {
        this.say(`Could not rename this signature: ${String(failure)}`);
      }
      this.show(kind);
    };
    input.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        void finish();
      } else if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        this.show(kind);
      }
    });
    save.addEventListener("click", () => void finish());
    item.replaceChildren(input, save);
    input.focus();
    input.select();
  }

  private async remove(kept: KeptSignatureShown, kind: SignatureKind): Promise<void> {
    try {
      await deleteKept(kept.entry.id);
      this.shown = this.shown.filter((s) => s !== kept);
      this.say(`Deleted “${kept.entry.name}”.`);
    } catch (failure) {
      this.say(`Could not delete this signature: ${String(failure)}`);
    }
    this.show(kind);
  }

  release(): void {
    for (const url of this.urls.splice(0)) URL.revokeObjectURL(url);
  }
}
