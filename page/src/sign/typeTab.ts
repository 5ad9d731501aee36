// The Type way: a name, and the handwriting styles whose fonts have every
// letter of it, each shown in its own font.
import type { FaceList, FontHost } from "../core/fontHost";
import { element, freshId, textField } from "./controls";
import { chooseStyles, HAND_STYLES, PLAIN_FAMILY } from "./model/styles";

export class TypeTab {
  readonly panel: HTMLDivElement;
  readonly name: HTMLInputElement;
  private readonly styles: HTMLDivElement;
  private readonly note: HTMLParagraphElement;
  private asked = 0;
  /** The family of the style chosen, or null while none can be. */
  family: string | null = null;

  constructor(
    doc: Document,
    private readonly fonts: FontHost,
    private readonly changed: () => void,
  ) {
    this.panel = element(doc, "div", "sign-way");
    const field = textField(doc, "Name to sign with");
    this.name = field.input;
    this.styles = element(doc, "div", "sign-styles");
    this.styles.setAttribute("role", "radiogroup");
    this.styles.setAttribute("aria-label", "Handwriting style");
    this.note = element(doc, "p", "sign-note");
    this.note.setAttribute("aria-live", "polite");
    this.panel.append(field.label, field.input, this.styles, this.note);
    this.name.addEventListener("input", () => void this.offer());
    // Return in the name field does not press "Place" before a style is shown.
    this.name.addEventListener("keydown", (e) => {
      if (e.key === "Enter" && this.family === null) e.preventDefault();
    });
  }

  get text(): string {
    return this.name.value.trim();
  }

  /** Asks the host which styles cover the name, then offers those. */
  async offer(): Promise<void> {
    const asked = ++this.asked;
    const text = this.text;
    if (text === "") {
      this.show([], "");
      return;
    }
    const answers = new Map<string, FaceList | undefined>();
    await Promise.all(
      HAND_STYLES.map(async (style) => {
        try {
          answers.set(style.family, await this.fonts.faces({ family: style.family, text }));
        } catch {
          answers.set(style.family, undefined);
        }
      }),
    );
    if (asked !== this.asked) return; // the name changed meanwhile
    const choice = chooseStyles(text, answers);
    if (choice.kind === "styles") this.show(choice.styles, "");
    else this.show([{ family: PLAIN_FAMILY, label: "Plain" }], choice.message);
  }

  private show(styles: readonly { family: string; label: string }[], note: string): void {
    const doc = this.panel.ownerDocument;
    const before = this.family;
    this.styles.replaceChildren();
    this.note.textContent = note;
    const group = freshId("style");
    this.family = null;
    for (const style of styles) {
      const input = element(doc, "input");
      input.type = "radio";
      input.name = group;
      input.value = style.family;
      const label = element(doc, "label", "sign-style");
      const sample = element(doc, "span", "sign-typed", this.text);
      sample.style.fontFamily = `"${style.family}"`;
      sample.setAttribute("aria-hidden", "true");
      label.append(input, ` ${style.label} `, sample);
      input.addEventListener("change", () => {
        this.family = style.family;
        this.changed();
      });
      this.styles.append(label);
      if (style.family === before || (this.family === null && styles[0] === style)) {
        input.checked = true;
        this.family = style.family;
      }
    }
    // The first style is chosen unless the one chosen before is still offered.
    if (before && this.family !== before) {
      const kept = styles.find((s) => s.family === before);
      if (kept) this.family = kept.family;
    }
    for (const input of this.styles.querySelectorAll<HTMLInputElement>("input"))
      input.checked = input.value === this.family;
    this.changed();
  }
}
