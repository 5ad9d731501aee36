// STUB (overlay helper replaces)
export function onDeleteKey(_e: KeyboardEvent): void {}
