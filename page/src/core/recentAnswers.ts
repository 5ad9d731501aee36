// Keeps a question's answer for when it is asked again: the host's font
// answers do not change while the program runs, and a save asks what the
// screen (or the last save) already asked.

/** `ask`, remembering the answers to the last `limit` distinct requests (by
 * their JSON). A request asked again while its answer is on the way shares
 * it; a failed answer is forgotten, so the next ask tries again. Answers are
 * shared between callers: treat them as read-only. */
export function rememberAnswers<A, T>(
  ask: (request: A) => Promise<T>,
  limit: number,
): (request: A) => Promise<T> {
  const kept = new Map<string, Promise<T>>();
  return (request) => {
    const key = JSON.stringify(request);
    let answer = kept.get(key);
    if (answer) {
      kept.delete(key); // most recently used last
    } else {
      answer = ask(request);
      const mine = answer;
      mine.catch(() => {
        if (kept.get(key) === mine) kept.delete(key);
      });
    }
    kept.set(key, answer);
    for (const oldest of kept.keys()) {
      if (kept.size <= limit) break;
      kept.delete(oldest);
    }
    return answer;
  };
}
