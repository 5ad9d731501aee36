// How a page's content streams nest their graphics states. Some files pop more
// states ("Q") than they push ("q"), or leave states pushed; a viewer that
// draws what comes after them then starts from a state that is not the page's
// own (poppler, for one, loses the page's transform), so items appended after
// such content would be drawn in the wrong place. The composer balances the
// content first, from these counts.

export interface Balance {
  /** Lowest depth reached, relative to the depth at the start (≤ 0). */
  lowest: number;
  /** Depth at the end, relative to the start. */
  final: number;
}

const WHITE = new Set([0, 9, 10, 12, 13, 32]);
const DELIMITERS = new Set([0x28, 0x29, 0x3c, 0x3e, 0x5b, 0x5d, 0x7b, 0x7d, 0x2f, 0x25]);
const isRegular = (b: number) => !WHITE.has(b) && !DELIMITERS.has(b);

/** Counts the "q" and "Q" operators of one content stream (decoded bytes),
 * skipping strings, comments, names and inline image data. */
export function graphicsStateBalance(bytes: Uint8Array): Balance {
  let depth = 0;
  let lowest = 0;
  let i = 0;
  const n = bytes.length;
  while (i < n) {
    const b = bytes[i]!;
    if (WHITE.has(b)) {
      i++;
    } else if (b === 0x25) {
      // comment, to the end of the line
      while (i < n && bytes[i] !== 10 && bytes[i] !== 13) i++;
    } else if (b === 0x28) {
      // literal string: balanced parentheses, backslash escapes
      let nest = 0;
      for (; i < n; i++) {
        const c = bytes[i]!;
        if (c === 0x5c) i++;
        else if (c === 0x28) nest++;
        else if (c === 0x29 && --nest === 0) break;
      }
      i++;
    } else if (b === 0x3c && bytes[i + 1] !== 0x3c) {
      // hex string
      while (i < n && bytes[i] !== 0x3e) i++;
      i++;
    } else if (!isRegular(b)) {
      // "/" starts a name; the other delimiters stand alone
      i++;
      if (b === 0x2f) while (i < n && isRegular(bytes[i]!)) i++;
    } else {
      const start = i;
      while (i < n && isRegular(bytes[i]!)) i++;
      const len = i - start;
      if (len === 1 && b === 0x71) depth++;
      else if (len === 1 && b === 0x51) lowest = Math.min(lowest, --depth);
      else if (len === 2 && b === 0x42 && bytes[start + 1] === 0x49) i = skipInlineImage(bytes, i);
    }
  }
  return { lowest, final: depth };
}

/** From just after "BI": past the image's data and its closing "EI". */
function skipInlineImage(bytes: Uint8Array, from: number): number {
  const n = bytes.length;
  let i = from;
  // the image's parameters, up to the "ID" operator
  while (i < n) {
    while (i < n && !isRegular(bytes[i]!)) i++;
    const start = i;
    while (i < n && isRegular(bytes[i]!)) i++;
    if (i - start === 2 && bytes[start] === 0x49 && bytes[start + 1] === 0x44) break;
  }
  i++; // the single white-space character after "ID"
  // the data ends at "EI" standing as a token of its own
  for (; i + 1 < n; i++) {
    if (
      bytes[i] === 0x45 &&
      bytes[i + 1] === 0x49 &&
      WHITE.has(bytes[i - 1]!) &&
      (i + 2 >= n || !isRegular(bytes[i + 2]!))
    ) {
      return i + 2;
    }
  }
  return n;
}

/** The balance of several streams drawn one after another. */
export function combineBalances(parts: readonly Balance[]): Balance {
  let depth = 0;
  let lowest = 0;
  for (const p of parts) {
    lowest = Math.min(lowest, depth + p.lowest);
    depth += p.final;
  }
  return { lowest, final: depth };
}

/** How many states to push before the content and pop after it so that it
 * never pops below its start and ends where it started. */
export function balancingWrap(b: Balance): { push: number; pop: number } {
  const push = Math.max(0, -b.lowest);
  return { push, pop: push + b.final };
}
