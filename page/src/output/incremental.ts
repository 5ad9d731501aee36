// The objects a save made or changed, for an incremental update. pdf-lib
// keeps no record of changes and always writes whole documents, so the
// dictionaries and arrays of a document being composed report each change
// here (their prototypes' mutators are wrapped once); the objects changed are
// the indirect ones holding a changed container, and the new ones those
// reachable from them. New objects are numbered from the original's first
// free number, so none collides with an object of an earlier revision or of
// an object stream (which pdf-lib's own count does not see).
import {
  PDFArray,
  PDFContext,
  PDFDict,
  PDFDocument,
  PDFRef,
  PDFStream,
  type PDFObject,
} from "pdf-lib";
import type { UpdateObject } from "./model/updateSection";

/** What was changed in a document since `trackChanges`. */
interface Tracker {
  /** The first number of the objects the save adds. */
  firstNew: number;
  /** Containers changed, and references assigned anew. */
  dirty: Set<unknown>;
}

const trackers = new WeakMap<PDFContext, Tracker>();
const byDocument = new WeakMap<PDFDocument, Tracker>();

let wrapped = false;

function wrapMutators(prototype: object, names: readonly string[]): void {
  const methods = prototype as Record<string, (...args: unknown[]) => unknown>;
  for (const name of names) {
    const original = methods[name]!;
    methods[name] = function (this: { context: PDFContext }, ...args: unknown[]) {
      trackers.get(this.context)?.dirty.add(this);
      return original.apply(this, args);
    };
  }
}

function wrapOnce(): void {
  if (wrapped) return;
  wrapped = true;
  wrapMutators(PDFDict.prototype, ["set", "delete"]);
  wrapMutators(PDFArray.prototype, ["push", "insert", "remove", "set"]);
  const assign = PDFContext.prototype.assign;
  PDFContext.prototype.assign = function (this: PDFContext, ref: PDFRef, object: PDFObject) {
    trackers.get(this)?.dirty.add(ref);
    assign.call(this, ref, object);
  };
}

/** Starts recording the changes to `doc`, just loaded; the objects it adds
 * from now on are numbered from `nextObject` on. */
export function trackChanges(doc: PDFDocument, nextObject: number): void {
  wrapOnce();
  const context = doc.context;
  context.largestObjectNumber = Math.max(context.largestObjectNumber, nextObject - 1);
  const tracker: Tracker = { firstNew: context.largestObjectNumber + 1, dirty: new Set() };
  trackers.set(context, tracker);
  byDocument.set(doc, tracker);
}

/** Runs `read` unrecorded: parsing an object the save looks up builds its
 * arrays with the same mutators a change uses. */
export function untracked<T>(context: PDFContext, read: () => T): T {
  const tracker = trackers.get(context);
  if (!tracker) return read();
  trackers.delete(context);
  try {
    return read();
  } finally {
    trackers.set(context, tracker);
  }
}

/** The containers directly inside `object` (not behind references). */
function directChildren(object: unknown): unknown[] {
  if (object instanceof PDFDict) return [...object.asMap().values()];
  if (object instanceof PDFArray) return object.asArray();
  if (object instanceof PDFStream) return [object.dict];
  return [];
}

function holdsAny(object: unknown, wanted: ReadonlySet<unknown>): boolean {
  const stack = [object];
  while (stack.length) {
    const next = stack.pop();
    if (wanted.has(next)) return true;
    stack.push(...directChildren(next));
  }
  return false;
}

/** The original objects the save changed. Only objects the save looked up
 * can hold a changed container, and a document read lazily enumerates only
 * those: the walk is over what the save touched, not the whole file. */
function changedOriginals(context: PDFContext, tracker: Tracker): Set<PDFRef> {
  const originals = context
    .enumerateIndirectObjects()
    .filter(([ref]) => ref.objectNumber < tracker.firstNew);
  const owners = new Map<unknown, PDFRef>();
  for (const [ref, object] of originals) {
    owners.set(object, ref);
    if (object instanceof PDFStream) owners.set(object.dict, ref);
  }
  const changed = new Set<PDFRef>();
  const unresolved = new Set<unknown>();
  for (const item of tracker.dirty) {
    if (item instanceof PDFRef) {
      if (item.objectNumber < tracker.firstNew) changed.add(item);
      continue;
    }
    const owner = owners.get(item);
    if (owner) changed.add(owner);
    else unresolved.add(item);
  }
  // A changed container inside another object (a page's own /Resources, a
  // widget's /MK) makes that object changed.
  if (unresolved.size > 0) {
    for (const [ref, object] of originals) {
      if (holdsAny(object, unresolved)) changed.add(ref);
    }
  }
  return changed;
}

/** The references anywhere inside `object`. */
function referencesIn(object: unknown, out: PDFRef[]): void {
  const stack = [object];
  while (stack.length) {
    const next = stack.pop();
    if (next instanceof PDFRef) out.push(next);
    else stack.push(...directChildren(next));
  }
}

function serialised(ref: PDFRef, object: PDFObject): UpdateObject {
  const head = new TextEncoder().encode(`${ref.objectNumber} ${ref.generationNumber} obj\n`);
  const tail = new TextEncoder().encode("\nendobj\n");
  const bytes = new Uint8Array(head.length + object.sizeInBytes() + tail.length);
  bytes.set(head, 0);
  const end = object.copyBytesInto(bytes, head.length) + head.length;
  bytes.set(tail, end);
  return { number: ref.objectNumber, generation: ref.generationNumber, bytes };
}

/** Finishes `doc` as its full save would (field appearances, embedded fonts
 * and pictures) and gives the objects of its update: the original objects
 * changed since `trackChanges`, and the new ones they reach. */
export async function updateObjects(doc: PDFDocument): Promise<UpdateObject[]> {
  const tracker = byDocument.get(doc);
  if (!tracker) throw new Error("The document's changes were not recorded.");
  const form = (
    doc as unknown as { formCache: { getValue(): { updateFieldAppearances(): void } } }
  ).formCache.getValue();
  form?.updateFieldAppearances();
  await doc.flush();
  const context = doc.context;
  trackers.delete(context);
  const written = new Map<PDFRef, PDFObject>();
  const pending = [...changedOriginals(context, tracker)];
  while (pending.length) {
    const ref = pending.pop()!;
    if (written.has(ref)) continue;
    const object = context.lookup(ref);
    if (object === undefined) continue; // removed: it stays, unreferenced, in the original
    written.set(ref, object);
    const inside: PDFRef[] = [];
    referencesIn(object, inside);
    for (const next of inside) {
      if (next.objectNumber >= tracker.firstNew && !written.has(next)) pending.push(next);
    }
  }
  return [...written].map(([ref, object]) => serialised(ref, object));
}
