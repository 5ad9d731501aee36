// The Picture way: a photo or scan of a signature, its paper taken out,
// before and after side by side; a switch keeps the paper.
import { actionButton, checkBox, element } from "./controls";
import { dropReadyWorker, NO_SIGNATURE, preparePicture, readyWorker } from "./picture";
import type { EncodedPicture } from "./paperWorker";

export class PictureTab {
  readonly panel: HTMLDivElement;
  readonly removal: HTMLInputElement;
  private readonly before: HTMLImageElement;
  private readonly after: HTMLImageElement;
  private readonly note: HTMLParagraphElement;
  private readonly input: HTMLInputElement;
  /** Whether a picture has been read (shown before and after). */
  private read = false;
  private original: EncodedPicture | null = null;
  /** Whether the picture as it came is still being made ready to place. */
  private originalComing = false;
  private cleaned: EncodedPicture | null = null;
  /** Whether the panel has closed: no worker is to be kept ready then. */
  private released = false;
  /** Counts the pictures chosen, so a late answer about an earlier one is dropped. */
  private chosen = 0;
  private urls: string[] = [];
  /** Settles when the picture chosen last has been read (tests wait on it). */
  reading: Promise<void> = Promise.resolve();

  constructor(
    doc: Document,
    private readonly changed: () => void,
  ) {
    this.panel = element(doc, "div", "sign-way");
    const choose = actionButton(doc, "Choose a picture…");
    this.input = element(doc, "input");
    this.input.type = "file";
    this.input.accept = "image/png,image/jpeg,image/gif,image/webp,image/bmp";
    this.input.hidden = true;
    this.input.setAttribute("aria-label", "Picture of a signature");
    choose.addEventListener("click", () => {
      this.ready();
      this.input.value = "";
      this.input.click();
    });
    this.input.addEventListener("change", () => {
      const file = this.input.files?.[0];
      if (file) this.reading = this.take(file);
    });
    const removal = checkBox(doc, "Remove the paper", true);
    this.removal = removal.input;
    this.removal.addEventListener("change", () => this.showAfter());
    const compare = element(doc, "div", "sign-compare");
    const figure = (caption: string, img: HTMLImageElement) => {
      const f = element(doc, "figure");
      img.alt = caption;
      f.append(img, element(doc, "figcaption", undefined, caption));
      return f;
    };
    this.before = element(doc, "img");
    this.after = element(doc, "img", "sign-checkered");
    compare.append(figure("Before", this.before), figure("After", this.after));
    compare.hidden = true;
    this.note = element(doc, "p", "sign-note");
    this.note.setAttribute("role", "alert");
    this.panel.append(choose, this.input, removal.label, compare, this.note);
  }

  /** The picture to place as the switch says, or null when there is none. */
  get picture(): EncodedPicture | null {
    return this.removal.checked ? this.cleaned : this.original;
  }

  /** Gets ready to read a picture (the way is shown). */
  ready(): void {
    if (!this.released) readyWorker();
  }

  /** Reads `file` as the picture of a signature. */
  async take(file: Blob): Promise<void> {
    const chosen = ++this.chosen;
    this.note.textContent = "Reading the picture…";
    this.panel.setAttribute("aria-busy", "true");
    const reply = await preparePicture(file);
    this.ready();
    if (chosen !== this.chosen) return;
    this.revoke();
    this.original = this.cleaned = null;
    if ("error" in reply) {
      this.read = false;
      this.note.textContent = "This file is not a picture Velloria can read.";
      this.showAfter();
    } else {
      this.read = true;
      this.cleaned = reply.cleaned;
      this.originalComing = true;
      this.note.textContent = "";
      this.before.src = this.url(reply.shown);
      this.showAfter();
      const original = await reply.original;
      if (chosen !== this.chosen) return;
      this.original = original;
      this.originalComing = false;
      if (!this.removal.checked) this.showAfter();
    }
    this.panel.removeAttribute("aria-busy");
  }

  private url(picture: EncodedPicture): string {
    const url = URL.createObjectURL(new Blob([picture.png.slice()], { type: "image/png" }));
    this.urls.push(url);
    return url;
  }

  private showAfter(): void {
    const compare = this.before.closest(".sign-compare") as HTMLElement;
    compare.hidden = !this.read;
    if (this.read) {
      const shown = this.picture;
      if (shown) this.after.src = this.url(shown);
      else this.after.removeAttribute("src");
      this.note.textContent = shown
        ? ""
        : this.removal.checked
          ? NO_SIGNATURE
          : this.originalComing
            ? "Reading the picture…"
            : "This file is not a picture Velloria can read.";
    }
    this.changed();
  }

  /** Lets go of the pictures shown and the worker kept ready. */
  release(): void {
    this.released = true;
    this.revoke();
    dropReadyWorker();
  }

  private revoke(): void {
    for (const url of this.urls.splice(0)) URL.revokeObjectURL(url);
  }
}
