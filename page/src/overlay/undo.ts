// The document's undo history as the page uses it: it listens to the changes
// announced on the items (main.ts hands each one to take()) and records them
// as steps; undoing or redoing hands the step's effect to the items' side
// through the ItemRebuilder given to it. Changes that undoing or redoing makes
// come back announced with the source "history" and are no new steps.
import { History, effectOf, type Direction, type Effect, type HistoryState } from "../core/history";
import type { ItemChange } from "../core/itemChange";
import type { FieldChange } from "../core/fieldChange";
import type { ItemRecord } from "../core/itemRecord";
import type { PictureStore } from "../core/pictureStore";

/** What the history needs of the page's items, handed in by main.ts. */
export interface ItemRebuilder {
  /** Makes the effect true: builds an item from its record and puts it at its
   * index, takes one away, or sets one of its values; announcing the change
   * with the source "history". */
  apply(effect: Effect): void;
  /** Runs an undo or redo: whatever an item being worked on holds (the
   * keyboard focus, an editing session) is let go first and given back after. */
  around(step: () => void): void;
  /** The pictures the items on the pages show. */
  pictureKeys(): Iterable<string>;
}

/** A toolbar control's changes to one item, recorded when the control commits. */
type ControlRun = Extract<ItemChange, { kind: "fontSize" | "color" }>;

export class ItemHistory {
  private readonly history: History;
  /** Items whose adding is a step: changes to others (a picture not shown yet) are none. */
  private readonly known = new Set<number>();
  private run: ControlRun | null = null;
  /** The text session open in the history: its item and the focus it began in. */
  private textSession: { id: number; session: number } | null = null;
  /** Items added while together() runs, to be recorded as one step. */
  private group: { item: ItemRecord; index: number }[] | null = null;

  constructor(
    private readonly items: ItemRebuilder,
    /** The bytes of every picture an item or a step refers to, once each. */
    private readonly pictures: PictureStore,
    onChange: (state: HistoryState) => void,
    options: { now?: () => number; mergeWindowMs?: number } = {},
  ) {
    this.history = new History({ ...options, onChange });
  }

  state(): HistoryState {
    return this.history.state();
  }

  get modified(): boolean {
    return this.history.modified;
  }

  /** Records a change announced on the items. */
  take(change: ItemChange): void {
    if (change.source === "history") return;
    const { id } = change;
    if (change.kind === "add" || change.kind === "picture-loaded") {
      if (change.kind === "add" && change.awaitsPicture) return;
      this.settle();
      this.known.add(id);
      if (this.group) {
        this.group.push({ item: change.item, index: change.index });
        return;
      }
      this.history.record({ kind: "add", item: change.item, index: change.index });
      this.prunePictures();
      return;
    }
    if (!this.known.has(id)) return;
    if (change.kind === "fontSize" || change.kind === "color") {
      const run = this.run;
      if (run?.kind === change.kind && run.id === id) run.after = change.after;
      else {
        this.settle();
        this.run = { ...change };
      }
      return;
    }
    this.settle();
    switch (change.kind) {
      case "delete":
        this.history.record({ kind: "delete", item: change.item, index: change.index });
        this.prunePictures();
        return;
      case "move":
        if (change.byKey) this.history.recordKeyboardMove(id, change.before, change.after);
        else this.history.record({ kind: "move", id, before: change.before, after: change.after });
        return;
      case "resize":
        if (change.byKey) this.history.recordKeyboardResize(id, change.before, change.after);
        else
          this.history.record({ kind: "resize", id, before: change.before, after: change.after });
        return;
      case "text": {
        // What is typed while the text keeps the focus is one step; a text
        // focused again begins another.
        const open = this.textSession;
        if (open?.id !== id || open.session !== change.session) {
          this.history.beginTextEdit(id, change.before);
          this.textSession = { id, session: change.session };
        }
        this.history.updateTextEdit(change.after);
        return;
      }
    }
  }

  /** Records a change of a form field's value announced by the fields layer. */
  takeField(change: FieldChange): void {
    if (change.source === "history") return;
    this.settle();
    this.history.recordField(
      {
        kind: "field",
        name: change.name,
        before: change.before,
        after: change.after,
        ...(change.beforeWidget ? { beforeWidget: change.beforeWidget } : {}),
        ...(change.widget ? { afterWidget: change.widget } : {}),
      },
      change.session,
    );
  }

  /** Runs `add`, whose items (each added whole, not awaiting its picture)
   * become one step: undone and redone together. */
  together(add: () => void): void {
    const group: { item: ItemRecord; index: number }[] = [];
    this.group = group;
    try {
      add();
    } finally {
      this.group = null;
    }
    if (group.length === 1) this.history.record({ kind: "add", ...group[0]! });
    else if (group.length > 1) this.history.record({ kind: "adds", adds: group });
    this.prunePictures();
  }

  /** A toolbar control committed its value: its changes so far are one step. */
  settle(): void {
    const run = this.run;
    this.run = null;
    if (!run) return;
    const { kind, id, before, after } = run;
    if (kind === "fontSize") this.history.record({ kind, id, before, after });
    else this.history.record({ kind, id, before, after });
  }

  /** Another document: nothing to undo, nothing modified. */
  clear(): void {
    this.run = null;
    this.textSession = null;
    this.known.clear();
    this.history.clear();
  }

  /** Call when a save starts; the function it gives marks the saved state
   * once the save succeeded. */
  beginSave(): () => void {
    this.settle();
    const point = this.history.savePoint();
    return () => this.history.markSaved(point);
  }

  undo(): void {
    this.step("undo");
  }

  redo(): void {
    this.step("redo");
  }

  private step(direction: Direction): void {
    this.textSession = null;
    this.items.around(() => {
      // A text still being edited ends its session first, so that its typing
      // is the step undone; a control not yet committed likewise.
      this.settle();
      const step = direction === "undo" ? this.history.undo() : this.history.redo();
      if (step) this.items.apply(effectOf(step, direction));
    });
  }

  /** Forgets the pictures no item and no kept step refers to any more. */
  private prunePictures(): void {
    if (this.pictures.size === 0) return;
    const inUse = this.history.pictureKeys();
    for (const key of this.items.pictureKeys()) inUse.add(key);
    this.pictures.keepOnly(inUse);
  }
}
