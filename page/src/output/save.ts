// STUB (output helper replaces)
export async function saveCompleted(): Promise<void> {}
