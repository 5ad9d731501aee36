// The document's undo history: each change to an item is recorded once, where
// it is made, as data that can be applied both ways. The history never touches
// the page; undo() and redo() hand back the step and effectOf() says what to
// make true, so applying it is the caller's job.
//
// Merging: consecutive keyboard moves of one item (recordKeyboardMove), or
// resizes (recordKeyboardResize), become one step while each press follows the
// previous one within `mergeWindowMs` and nothing else happens in between
// (another record, a press of the other kind, an undo or redo, a save). A text editing session (beginTextEdit … endTextEdit) becomes one step.
//
// "Modified": every state the document passes through has an id that is never
// reused; the document is modified when the current state is not the saved
// one. A saved state that fell off the bounded list, or lay in a redo tail that
// a new change dropped, can never come back, so the document stays modified
// until the next save.
import { type Box, type ItemRecord, type Point, sameBox, samePoint } from "./itemRecord";
import { sameSetting, type FieldSetting } from "./fieldChange";
import type { WidgetKey } from "./formField";

export type Step =
  /** `index`: the item's place in the item list (creation order, drawing order). */
  | { kind: "add"; item: ItemRecord; index: number }
  /** Items added together (initials on every page): one step, in the order
   * they were added. */
  | { kind: "adds"; adds: { item: ItemRecord; index: number }[] }
  | { kind: "delete"; item: ItemRecord; index: number }
  | { kind: "move"; id: number; before: Point; after: Point }
  | { kind: "resize"; id: number; before: Box; after: Box }
  | { kind: "text"; id: number; before: string; after: string }
  | { kind: "fontSize"; id: number; before: number; after: number }
  | { kind: "color"; id: number; before: string; after: string }
  /** A form field's value; `widget`: the radio chosen, where it matters. */
  | {
      kind: "field";
      name: string;
      before: FieldSetting;
      after: FieldSetting;
      beforeWidget?: WidgetKey;
      afterWidget?: WidgetKey;
    };

/** The steps a held or repeated key makes, merged while the presses go on. */
type KeyStep = Extract<Step, { kind: "move" | "resize" }>;

export type Direction = "undo" | "redo";

/** What applying a step in one direction makes true on the page. */
export type Effect =
  | { op: "insert"; item: ItemRecord; index: number }
  | { op: "remove"; id: number }
  | { op: "move"; id: number; to: Point }
  | { op: "resize"; id: number; to: Box }
  | { op: "text"; id: number; to: string }
  | { op: "fontSize"; id: number; to: number }
  | { op: "color"; id: number; to: string }
  | { op: "field"; name: string; to: FieldSetting; widget?: WidgetKey }
  /** Several effects, applied in this order. */
  | { op: "all"; effects: Effect[] };

export function effectOf(step: Step, direction: Direction): Effect {
  const forward = direction === "redo";
  switch (step.kind) {
    case "add":
    case "delete":
      return (step.kind === "add") === forward
        ? { op: "insert", item: step.item, index: step.index }
        : { op: "remove", id: step.item.id };
    case "field": {
      const widget = forward ? step.afterWidget : step.beforeWidget;
      return {
        op: "field",
        name: step.name,
        to: forward ? step.after : step.before,
        ...(widget ? { widget } : {}),
      };
    }
    case "adds": {
      const effects = step.adds.map((add): Effect =>
        forward
          ? { op: "insert", item: add.item, index: add.index }
          : { op: "remove", id: add.item.id },
      );
      // Taken away last first, so that each index is the one it was added at.
      return { op: "all", effects: forward ? effects : effects.reverse() };
    }
    case "move":
    case "resize":
    case "text":
    case "fontSize":
    case "color":
      // Each of these kinds has an effect of the same name holding the value.
      return {
        op: step.kind,
        id: step.id,
        to: forward ? step.after : step.before,
      } as Effect;
  }
}

/** Whether recording the step would change nothing (a press without a drag, a
 * size control set to the size it had). */
export function isNoOp(step: Step): boolean {
  switch (step.kind) {
    case "add":
    case "delete":
      return false;
    case "adds":
      return step.adds.length === 0;
    case "move":
      return samePoint(step.before, step.after);
    case "resize":
      return sameBox(step.before, step.after);
    case "field":
      return sameSetting(step.before, step.after) && step.beforeWidget === step.afterWidget;
    default:
      return step.before === step.after;
  }
}

export interface HistoryState {
  canUndo: boolean;
  canRedo: boolean;
  modified: boolean;
}

export interface HistoryOptions {
  /** The most steps kept; the oldest go first. At least 1. */
  limit?: number;
  /** The longest pause between two key presses that still merges their moves. */
  mergeWindowMs?: number;
  /** The clock, in ms; a test passes its own. */
  now?: () => number;
  /** Called after every operation that may have changed the state. */
  onChange?: (state: HistoryState) => void;
}

/** What a save started from: give it back to markSaved when the save succeeded. */
export type SavePoint = number;

export const DEFAULT_HISTORY_LIMIT = 1000;
export const DEFAULT_MERGE_WINDOW_MS = 1000;

interface Entry {
  step: Step;
  /** The id of the state this step leads to. */
  stateId: number;
}

interface TextSession {
  id: number;
  before: string;
  latest: string;
}

interface OpenMerge {
  entry: Entry;
  id: number;
  at: number;
}

export class History {
  private readonly limit: number;
  private readonly mergeWindowMs: number;
  private readonly now: () => number;
  private readonly onChange: ((state: HistoryState) => void) | undefined;

  private entries: Entry[] = [];
  /** entries[0 .. cursor) are applied; the rest is the redo tail. */
  private cursor = 0;
  private nextStateId = 1;
  /** The state before entries[0]. */
  private baseStateId = 0;
  /** -1 names no state: modified whatever happens. */
  private savedStateId = 0;
  private session: TextSession | null = null;
  private merge: OpenMerge | null = null;
  /** The step of the field being typed in: its next keystrokes join it. */
  private fieldRun: { entry: Entry; name: string; session: number } | null = null;

  constructor(options: HistoryOptions = {}) {
    this.limit = Math.max(1, Math.floor(options.limit ?? DEFAULT_HISTORY_LIMIT));
    this.mergeWindowMs = options.mergeWindowMs ?? DEFAULT_MERGE_WINDOW_MS;
    this.now = options.now ?? Date.now;
    this.onChange = options.onChange;
  }

  state(): HistoryState {
    return {
      canUndo: this.cursor > 0 || this.sessionChanged(),
      canRedo: this.cursor < this.entries.length && !this.sessionChanged(),
      modified: this.currentStateId() !== this.savedStateId || this.sessionChanged(),
    };
  }

  get canUndo(): boolean {
    return this.state().canUndo;
  }

  get canRedo(): boolean {
    return this.state().canRedo;
  }

  get modified(): boolean {
    return this.state().modified;
  }

  /** How many steps are kept (applied and undone). */
  get length(): number {
    return this.entries.length;
  }

  /** Records a change that has been made. Steps are kept as given: do not
   * change them afterwards. A step that changes nothing is not recorded;
   * returns whether it was. */
  record(step: Step): boolean {
    if (isNoOp(step)) return false;
    this.splitSessionAround(step, () => this.push(step));
    this.changed();
    return true;
  }

  /** Records one press of a key that moved the item; presses in a row merge. */
  recordKeyboardMove(id: number, before: Point, after: Point): boolean {
    return this.recordKeyPress({ kind: "move", id, before, after });
  }

  /** Records one press of a key that resized the item; presses in a row merge. */
  recordKeyboardResize(id: number, before: Box, after: Box): boolean {
    return this.recordKeyPress({ kind: "resize", id, before, after });
  }

  private recordKeyPress(step: KeyStep): boolean {
    const at = this.now();
    const open = this.merge;
    const top = this.cursor > 0 ? this.entries[this.cursor - 1] : undefined;
    const mergeable =
      open !== null &&
      open.entry === top &&
      open.id === step.id &&
      top.step.kind === step.kind &&
      at - open.at <= this.mergeWindowMs &&
      // A text reached by Tab is focused (a session open) while the keys move
      // it; only typing in between separates the presses.
      !this.sessionChanged();
    if (!mergeable) {
      const recorded = this.record(step);
      if (recorded) this.merge = { entry: this.entries[this.cursor - 1]!, id: step.id, at };
      return recorded;
    }
    const first = top.step as KeyStep;
    const merged = { ...step, before: first.before } as KeyStep;
    if (isNoOp(merged)) {
      // Back where the presses started: as if none had been made.
      this.entries.splice(this.cursor - 1, 1);
      this.cursor--;
      this.merge = null;
    } else {
      // A new state id: a save that started before this press saved the old one.
      const entry = { step: merged, stateId: this.nextStateId++ };
      this.entries[this.cursor - 1] = entry;
      this.merge = { entry, id: step.id, at };
    }
    this.changed();
    return true;
  }

  /** Records a change of a form field's value. What is typed in one focus of
   * the field (`session` ≥ 0) makes one step, as long as nothing else is
   * recorded, undone or saved in between. */
  recordField(step: Extract<Step, { kind: "field" }>, session: number): boolean {
    const run = this.fieldRun;
    const top = this.cursor > 0 ? this.entries[this.cursor - 1] : undefined;
    if (
      session < 0 ||
      !run ||
      run.entry !== top ||
      run.name !== step.name ||
      run.session !== session
    ) {
      const recorded = this.record(step);
      this.fieldRun = recorded
        ? { entry: this.entries[this.cursor - 1]!, name: step.name, session }
        : null;
      return recorded;
    }
    const first = top.step as Extract<Step, { kind: "field" }>;
    const merged = { ...step, before: first.before, beforeWidget: first.beforeWidget };
    if (isNoOp(merged)) {
      // Typed back to where the focus began: as if nothing had been typed.
      this.entries.splice(this.cursor - 1, 1);
      this.cursor--;
      this.fieldRun = null;
    } else {
      const entry = { step: merged, stateId: this.nextStateId++ };
      this.entries[this.cursor - 1] = entry;
      this.fieldRun = { ...run, entry };
    }
    this.changed();
    return true;
  }

  /** Steps back; returns the step to apply in the "undo" direction, or null. */
  undo(): Step | null {
    this.endTextEdit();
    this.merge = null;
    this.fieldRun = null;
    if (this.cursor === 0) return null;
    this.cursor--;
    this.changed();
    return this.entries[this.cursor]!.step;
  }

  /** Steps forward again; returns the step to apply in the "redo" direction, or null. */
  redo(): Step | null {
    this.endTextEdit();
    this.merge = null;
    this.fieldRun = null;
    if (this.cursor === this.entries.length) return null;
    this.cursor++;
    this.changed();
    return this.entries[this.cursor - 1]!.step;
  }

  /** An item's text got the focus for editing. A session still open on
   * another item is ended first, with the text it last reported. */
  beginTextEdit(id: number, text: string): void {
    this.endTextEdit();
    this.session = { id, before: text, latest: text };
  }

  /** The text being edited now reads `text` (on each input, so that the
   * document shows as modified while the user types). */
  updateTextEdit(text: string): void {
    if (!this.session) return;
    const was = this.sessionChanged();
    this.session.latest = text;
    if (was !== this.sessionChanged()) this.changed();
  }

  /** The editing session ended (the text lost the focus); records one step
   * when the text differs from where the session began. Returns whether it did. */
  endTextEdit(text?: string): boolean {
    const session = this.session;
    if (!session) return false;
    if (text !== undefined) session.latest = text;
    this.session = null;
    const recorded = this.pushUnlessNoOp({
      kind: "text",
      id: session.id,
      before: session.before,
      after: session.latest,
    });
    this.changed();
    return recorded;
  }

  /** Forgets an open editing session without recording it (the caller has
   * put the text back itself). */
  cancelTextEdit(): void {
    if (!this.session) return;
    this.session = null;
    this.changed();
  }

  /** Call when a save starts; pass the result to markSaved when it succeeded.
   * Text typed so far becomes a step of its own, so the saved state has a name. */
  savePoint(): SavePoint {
    // Splitting the session leaves every flag as it was: nothing to announce.
    this.splitSessionAround(null, () => {});
    this.merge = null;
    this.fieldRun = null;
    return this.currentStateId();
  }

  /** The save that started at `point` (by default: now) succeeded. Changes
   * made while it ran leave the document modified. */
  markSaved(point: SavePoint = this.savePoint()): void {
    this.savedStateId = point;
    this.merge = null;
    this.changed();
  }

  /** Empties the history for a new document. `modified`: the document opened
   * already differs from its file (its items were restored from a journal). */
  clear(options: { modified?: boolean } = {}): void {
    this.entries = [];
    this.cursor = 0;
    this.baseStateId = this.nextStateId++;
    this.savedStateId = options.modified ? -1 : this.baseStateId;
    this.session = null;
    this.merge = null;
    this.fieldRun = null;
    this.changed();
  }

  /** The picture keys the kept steps refer to (for PictureStore.keepOnly). */
  pictureKeys(): Set<string> {
    const keys = new Set<string>();
    for (const { step } of this.entries) {
      if ((step.kind === "add" || step.kind === "delete") && step.item.type === "image")
        keys.add(step.item.pictureKey);
      if (step.kind === "adds")
        for (const { item } of step.adds) if (item.type === "image") keys.add(item.pictureKey);
    }
    return keys;
  }

  private currentStateId(): number {
    return this.cursor === 0 ? this.baseStateId : this.entries[this.cursor - 1]!.stateId;
  }

  private sessionChanged(): boolean {
    return this.session !== null && this.session.latest !== this.session.before;
  }

  /** Runs `inner` with the open text session's typing recorded before it, and
   * the session open again afterwards (unless `step` deleted its item), so the
   * steps stay in the order the changes were made. */
  private splitSessionAround(step: Step | null, inner: () => void): void {
    const session = this.session;
    if (!session) {
      inner();
      return;
    }
    this.session = null;
    this.pushUnlessNoOp({
      kind: "text",
      id: session.id,
      before: session.before,
      after: session.latest,
    });
    inner();
    const deleted = step?.kind === "delete" && step.item.id === session.id;
    if (!deleted) this.session = { id: session.id, before: session.latest, latest: session.latest };
  }

  private pushUnlessNoOp(step: Step): boolean {
    if (isNoOp(step)) return false;
    this.push(step);
    return true;
  }

  private push(step: Step): void {
    this.entries.length = this.cursor;
    this.entries.push({ step, stateId: this.nextStateId++ });
    this.cursor++;
    if (this.entries.length > this.limit) {
      const dropped = this.entries.splice(0, this.entries.length - this.limit);
      this.baseStateId = dropped[dropped.length - 1]!.stateId;
      this.cursor -= dropped.length;
    }
    this.merge = null;
    this.fieldRun = null;
  }

  private changed(): void {
    this.onChange?.(this.state());
  }
}
