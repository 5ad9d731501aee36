// The order in which the keyboard and a screen reader meet the items of one
// page: top to bottom, then left to right. Items drawn in the same spot keep
// their drawing order, so the one drawn first is met first.

export interface Placed {
  left: number;
  top: number;
  /** The item's place in the drawing order. */
  drawn: number;
}

export function readingOrder<T extends Placed>(items: readonly T[]): T[] {
  return [...items].sort((a, b) => a.top - b.top || a.left - b.left || a.drawn - b.drawn);
}

/** The moves that turn `current` into `wanted` (same elements) without moving
 * `pinned` (the element holding the keyboard focus, which a move would take
 * the focus from): each entry puts `node` right before `before` (null: at the
 * end). Elements already in place are left alone. */
export function reorderMoves<T>(
  current: readonly T[],
  wanted: readonly T[],
  pinned: T | null,
): { node: T; before: T | null }[] {
  const moves: { node: T; before: T | null }[] = [];
  const order = [...current];
  const anchor = pinned !== null && order.includes(pinned) ? pinned : null;
  const at = anchor === null ? -1 : wanted.indexOf(anchor);
  // Elements after the anchor go in from the end backwards, those before it
  // from the anchor backwards: each placed relative to one already in place.
  const place = (node: T, before: T | null) => {
    const from = order.indexOf(node);
    const to = before === null ? order.length : order.indexOf(before);
    if (from === to - 1) return; // already right before it
    order.splice(from, 1);
    order.splice(before === null ? order.length : order.indexOf(before), 0, node);
    moves.push({ node, before });
  };
  let next: T | null = null;
  for (let i = wanted.length - 1; i > at; i--) {
    place(wanted[i]!, next);
    next = wanted[i]!;
  }
  next = anchor;
  for (let i = at - 1; i >= 0; i--) {
    place(wanted[i]!, next);
    next = wanted[i]!;
  }
  return moves;
}
