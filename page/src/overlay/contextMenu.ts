// STUB (overlay helper replaces)
export function onContextMenuRequest(_e: MouseEvent): void {}
export function onContextMenuClick(_e: MouseEvent): void {}
export function onWindowPointerDown(_e: PointerEvent): void {}
export function onEscapeKey(_e: KeyboardEvent): void {}
export function onViewportScroll(): void {}
