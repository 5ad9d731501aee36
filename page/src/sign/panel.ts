// The Sign panel: a signature or initials drawn, typed or taken from a
// picture, or one kept from before; answers what the user chose to place.
import type { FontHost } from "../core/fontHost";
import {
  actionButton,
  checkBox,
  checkedValue,
  element,
  freshId,
  radioGroup,
  textField,
} from "./controls";
import { DrawPad } from "./drawPad";
import { KeptList } from "./keptList";
import { listKept } from "./library";
import {
  freshName,
  MAX_KEPT,
  skippedNotice,
  type Signature,
  type SignatureContent,
  type SignatureKind,
} from "./model/kept";
import { drawnSignature, type Ink, type Thickness } from "./model/strokes";
import { PictureTab } from "./pictureTab";
import { TypeTab } from "./typeTab";

export interface SignChoice {
  signature: Signature;
  /** Keep it for next time (a new one the user asked to keep). */
  keep: boolean;
  /** Initials placed on every page, as one step. */
  everyPage: boolean;
}

export interface SignPanelOptions {
  fonts: FontHost;
  /** Pages in the document: "Place on every page" needs more than one. */
  pageCount: number;
}

type Way = "draw" | "type" | "picture";
const WAYS: readonly { way: Way; label: string }[] = [
  { way: "draw", label: "Draw" },
  { way: "type", label: "Type" },
  { way: "picture", label: "Picture" },
];

/** Files the library skipped are told once a session, not at every opening. */
let skipsTold = false;

export async function openSignPanel(options: SignPanelOptions): Promise<SignChoice | null> {
  const doc = document;
  const dialog = element(doc, "dialog", "velloria-dialog sign-panel");
  const titleId = freshId("title");
  dialog.setAttribute("aria-labelledby", titleId);
  const form = element(doc, "form");
  form.method = "dialog";
  const title = element(doc, "h2", undefined, "Sign");
  title.id = titleId;
  const alert = element(doc, "p", "velloria-dialog-alert");
  alert.setAttribute("role", "alert");
  const say = (text: string) => (alert.textContent = text);

  const kind = radioGroup<SignatureKind>(
    doc,
    "Kind",
    [
      { value: "signature", label: "Signature" },
      { value: "initials", label: "Initials" },
    ],
    "signature",
  );
  const currentKind = () => checkedValue(kind.inputs, "signature");

  let chosenKept: SignatureContent | null = null;
  let chosenKeptName = "";
  const kept = new KeptList(
    doc,
    (entry) => {
      chosenKept = entry.content;
      chosenKeptName = entry.entry.name;
      dialog.close("kept");
    },
    say,
  );

  // The ways, as tabs.
  const tabs = element(doc, "div", "sign-tabs");
  tabs.setAttribute("role", "tablist");
  tabs.setAttribute("aria-label", "Way to sign");
  const ink = radioGroup<Ink>(
    doc,
    "Ink",
    [
      { value: "black", label: "Black" },
      { value: "blue", label: "Blue" },
    ],
    "black",
  );
  const thickness = radioGroup<Thickness>(
    doc,
    "Thickness",
    [
      { value: "thin", label: "Thin" },
      { value: "medium", label: "Medium" },
      { value: "thick", label: "Thick" },
    ],
    "medium",
  );
  const pad = new DrawPad(doc, "Drawing pad: sign here with the mouse, a pen or a finger", () =>
    update(),
  );
  const undoStroke = actionButton(doc, "Undo stroke");
  const clear = actionButton(doc, "Clear");
  undoStroke.addEventListener("click", () => pad.undoStroke());
  clear.addEventListener("click", () => pad.clear());
  const drawPanel = element(doc, "div", "sign-way");
  const drawTools = element(doc, "div", "sign-tools");
  drawTools.append(undoStroke, clear, thickness.group);
  drawPanel.append(pad.el, drawTools);
  const typeTab = new TypeTab(doc, options.fonts, () => update());
  const pictureTab = new PictureTab(doc, () => update());
  const panels: Record<Way, HTMLElement> = {
    draw: drawPanel,
    type: typeTab.panel,
    picture: pictureTab.panel,
  };
  const tabButtons = new Map<Way, HTMLButtonElement>();
  let way: Way = "draw";
  const selectWay = (next: Way, focus = false) => {
    way = next;
    for (const [w, button] of tabButtons) {
      button.setAttribute("aria-selected", String(w === way));
      button.tabIndex = w === way ? 0 : -1;
      panels[w].hidden = w !== way;
    }
    if (focus) tabButtons.get(way)!.focus();
    if (way === "picture") pictureTab.ready();
    update();
  };
  for (const { way: w, label } of WAYS) {
    const button = actionButton(doc, label);
    button.setAttribute("role", "tab");
    button.id = freshId("tab");
    panels[w].setAttribute("role", "tabpanel");
    panels[w].setAttribute("aria-labelledby", button.id);
    button.setAttribute("aria-controls", (panels[w].id = freshId("way")));
    button.addEventListener("click", () => selectWay(w));
    button.addEventListener("keydown", (e) => {
      const step = e.key === "ArrowRight" ? 1 : e.key === "ArrowLeft" ? -1 : 0;
      if (step === 0) return;
      e.preventDefault();
      const at = WAYS.findIndex((x) => x.way === way);
      selectWay(WAYS[(at + step + WAYS.length) % WAYS.length]!.way, true);
    });
    tabButtons.set(w, button);
    tabs.append(button);
  }

  const name = textField(doc, "Name");
  const keepBox = checkBox(doc, "Keep for next time", true);
  const keepReason = element(doc, "span", "sign-note");
  keepBox.label.append(keepReason);
  const everyPage = checkBox(doc, "Place on every page", false);
  const actions = element(doc, "div", "velloria-dialog-actions");
  const place = element(doc, "button", "btn btn-primary", "Place");
  place.type = "submit";
  place.value = "place";
  const cancel = element(doc, "button", "btn", "Cancel");
  cancel.type = "submit";
  cancel.value = "cancel";
  actions.append(place, cancel);
  const meta = element(doc, "div", "sign-meta");
  meta.append(name.label, name.input, keepBox.label, everyPage.label);
  form.append(
    title,
    kind.group,
    kept.section,
    tabs,
    drawPanel,
    typeTab.panel,
    pictureTab.panel,
    ink.group,
    meta,
    alert,
    actions,
  );
  dialog.append(form);

  let nameEdited = false;
  name.input.addEventListener("input", () => (nameEdited = true));
  typeTab.name.addEventListener("input", () => {
    if (!nameEdited) name.input.value = typeTab.text;
  });

  /** What the chosen way holds now, or null when it holds nothing to place. */
  const content = (): SignatureContent | null => {
    const { thickness: t, ink: i } = {
      thickness: checkedValue(thickness.inputs, "medium"),
      ink: checkedValue(ink.inputs, "black"),
    };
    switch (way) {
      case "draw": {
        const drawn = drawnSignature(pad.strokes, t, i);
        return drawn && { way, drawn };
      }
      case "type":
        return typeTab.text && typeTab.family
          ? { way, typed: { text: typeTab.text, family: typeTab.family, ink: i } }
          : null;
      case "picture": {
        const picture = pictureTab.picture;
        return picture && { way, picture };
      }
    }
  };

  function update(): void {
    const k = currentKind();
    pad.setPen(checkedValue(thickness.inputs, "medium"), checkedValue(ink.inputs, "black"));
    ink.group.hidden = way === "picture";
    place.disabled = content() === null;
    const full = kept.count(k) >= MAX_KEPT;
    keepBox.input.disabled = full;
    if (full) keepBox.input.checked = false;
    keepReason.textContent = full
      ? ` (${MAX_KEPT} ${k === "initials" ? "sets of initials" : "signatures"} are kept already; delete one to keep another)`
      : "";
    everyPage.label.hidden = k !== "initials" || options.pageCount < 2;
    if (!nameEdited && !(way === "type" && typeTab.text))
      name.input.value = freshName(k, kept.names(k));
  }

  for (const input of [...kind.inputs.values()])
    input.addEventListener("change", () => {
      kept.show(currentKind());
      update();
    });
  for (const input of [...ink.inputs.values(), ...thickness.inputs.values()])
    input.addEventListener("change", update);
  // Return in a field other than the name submits nothing by accident.
  name.input.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && place.disabled) e.preventDefault();
  });

  doc.body.append(dialog);
  selectWay("draw");
  kept.show("signature");
  dialog.showModal();
  tabButtons.get("draw")!.focus();

  // The kept ones arrive while the panel is already open.
  try {
    const listed = await listKept();
    kept.take(listed.kept);
    kept.show(currentKind());
    update();
    const notice = skippedNotice(listed.skipped + kept.unreadable);
    if (notice && !skipsTold) {
      skipsTold = true;
      say(notice);
    }
  } catch (failure) {
    say(`Kept signatures cannot be shown: ${String(failure)}`);
  }
  dialog.dataset.ready = "true";

  const answer = await new Promise<string>((resolve) =>
    dialog.addEventListener("close", () => resolve(dialog.returnValue), { once: true }),
  );
  const made = content();
  const result: SignChoice | null =
    answer === "kept" && chosenKept
      ? {
          signature: { kind: currentKind(), name: chosenKeptName, content: chosenKept },
          keep: false,
          everyPage: everyPage.input.checked && !everyPage.label.hidden,
        }
      : answer === "place" && made
        ? {
            signature: {
              kind: currentKind(),
              name: name.input.value.trim() || freshName(currentKind(), kept.names(currentKind())),
              content: made,
            },
            keep: keepBox.input.checked && !keepBox.input.disabled,
            everyPage: everyPage.input.checked && !everyPage.label.hidden,
          }
        : null;
  kept.release();
  pictureTab.release();
  dialog.remove();
  return result;
}
