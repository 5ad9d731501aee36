// STUB (view helper replaces): points pdf.js at its worker and optional resources.
export function configurePdfJs(): void {}
