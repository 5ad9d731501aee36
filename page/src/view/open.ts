// STUB (view helper replaces)
export async function openDocument(): Promise<void> {}
