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

/** Indices (ascending) of a longest strictly increasing run within `seq`. */
function longestIncreasing(seq: readonly number[]): number[] {
  const tails: number[] = []; // index into seq of the smallest tail of each length
  const before: number[] = new Array<number>(seq.length).fill(-1);
  seq.forEach((value, i) => {
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (seq[tails[mid]!]! < value) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) before[i] = tails[lo - 1]!;
    tails[lo] = i;
  });
  const run: number[] = [];
  for (let i = tails.length ? tails[tails.length - 1]! : -1; i >= 0; i = before[i]!) run.push(i);
  return run.reverse();
}

/** The moves that turn `current` into `wanted` (same elements) without moving
 * `pinned` (the element holding the keyboard focus, which a move would take
 * the focus from): each entry puts `node` right before `before` (null: at the
 * end). As few elements as possible move: the longest run already in order
 * (through `pinned`) stays. */
export function reorderMoves<T>(
  current: readonly T[],
  wanted: readonly T[],
  pinned: T | null,
): { node: T; before: T | null }[] {
  const position = new Map<T, number>();
  current.forEach((node, i) => position.set(node, i));
  const seq = wanted.map((node) => position.get(node)!);
  const at = pinned !== null && position.has(pinned) ? wanted.indexOf(pinned) : -1;
  let stay: number[];
  if (at < 0) {
    stay = longestIncreasing(seq);
  } else {
    // The run must pass through the pinned element: one run before it, one after.
    const pin = seq[at]!;
    const head = seq.slice(0, at).flatMap((p, i) => (p < pin ? [i] : []));
    const tail = seq.slice(at + 1).flatMap((p, i) => (p > pin ? [at + 1 + i] : []));
    stay = [
      ...longestIncreasing(head.map((i) => seq[i]!)).map((k) => head[k]!),
      at,
      ...longestIncreasing(tail.map((i) => seq[i]!)).map((k) => tail[k]!),
    ];
  }
  const staying = new Set(stay.map((i) => wanted[i]!));
  const moves: { node: T; before: T | null }[] = [];
  // From the end backwards, each moved element goes right before its
  // successor, which is already in its final place.
  let following: T | null = null;
  for (let i = wanted.length - 1; i >= 0; i--) {
    const node = wanted[i]!;
    if (!staying.has(node)) moves.push({ node, before: following });
    following = node;
  }
  return moves;
}
