// STUB (overlay helper replaces)
export function addTextItem(_pageIndex?: number, _left?: number, _top?: number): void {}
export function chooseImage(): void {}
export function onImageChosen(): void {}
export function onFontSizeInput(): void {}
export function onTextColorInput(): void {}
export function onViewportPointerDown(_e: PointerEvent): void {}
