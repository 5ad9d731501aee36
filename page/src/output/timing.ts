// How long each phase of a save takes, as performance measures named
// "velloria-save:<phase>" (read by the save benchmarks).

/** Runs one phase of a save and records how long it took. */
export async function timed<T>(phase: string, run: () => Promise<T> | T): Promise<T> {
  const start = performance.now();
  try {
    return await run();
  } finally {
    performance.measure(`velloria-save:${phase}`, { start, end: performance.now() });
  }
}
