// Shows a text item with exactly the faces a save embeds for it: the host
// picks them (fontconfig's face for the family, then its fallbacks for what
// that face lacks), the page registers each face's own bytes as a web font and
// lists them in the same order. The item carries data-faces="pending" while
// this is under way and "ready" once its faces are in use.
import { invokeHost } from "../bridge";
import { isWinAnsiText } from "../core/fontEncoding";
import { TEXT_FAMILY, type FontHost } from "../core/fontHost";

/** Quiet time after the last keystroke before the faces are asked for, ms. */
const TYPING_PAUSE_MS = 250;

function webFamilyOf(id: string): string {
  return `velloria-face-${id}`;
}

/** The faces text items are shown with; one for the page's items. */
export class ItemFaces {
  /** Registered faces by host id, shared by every item: a face is fetched once. */
  private readonly registered = new Map<string, Promise<string>>();

  constructor(private readonly fonts: FontHost) {}

  /** The web font family name under which face `id` is shown, fetching and
   * registering its bytes the first time. */
  register(id: string): Promise<string> {
    let done = this.registered.get(id);
    if (!done) {
      done = (async () => {
        const bytes = (await invokeHost("font_face", { id })) as ArrayBuffer;
        const face = new FontFace(webFamilyOf(id), bytes);
        await face.load();
        document.fonts.add(face);
        return webFamilyOf(id);
      })();
      // A failed fetch is tried again by the next edit.
      done.catch(() => this.registered.delete(id));
      this.registered.set(id, done);
    }
    return done;
  }

  /** The CSS font-family list for `text` in `family`, or "" for text the
   * style sheet's Helvetica already draws; its faces are loaded once given. */
  async familyListFor(text: string, family: string | undefined): Promise<string> {
    if (family === undefined && isWinAnsiText(text)) return "";
    const list = await this.fonts.faces({ family: family ?? TEXT_FAMILY, text });
    const families = await Promise.all(
      list.faces.filter((f) => !f.color).map((f) => this.register(f.id)),
    );
    return families.map((f) => `"${f}"`).join(", ");
  }

  /** Keeps `el`'s faces in step with its text (read by `readText`), now and
   * after each edit announced through the returned function, while `current()`
   * says its document is still the one open (an answer that comes later is
   * dropped), in `family` (a typed signature's) or the text family. The
   * item's own direction (for the caret) follows its first strong
   * character; each line's comes from the style sheet, by the same rule the host
   * shapes lines with. */
  follow(
    el: HTMLElement,
    readText: () => string,
    current: () => boolean,
    family?: string,
  ): () => void {
    el.dir = "auto";
    let timer: ReturnType<typeof setTimeout> | undefined;
    let generation = 0;
    const update = async () => {
      const mine = ++generation;
      const latest = () => mine === generation && current();
      try {
        const families = await this.familyListFor(readText(), family);
        if (!latest()) return;
        el.style.fontFamily = families;
      } catch (failure) {
        // The item keeps the faces it had; a save reports the problem in words.
        console.error("Could not load the faces for a text item:", failure);
      }
      if (latest()) el.dataset.faces = "ready";
    };
    el.dataset.faces = "pending";
    void update();
    return () => {
      el.dataset.faces = "pending";
      clearTimeout(timer);
      timer = setTimeout(() => void update(), TYPING_PAUSE_MS);
    };
  }
}
