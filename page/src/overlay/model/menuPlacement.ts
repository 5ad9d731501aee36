// Where the context menu goes: its top-left corner at the pointer unless it would
// come closer than 8 px to the window's right or bottom edge.

export const MENU_EDGE_GAP = 8;

export function menuPosition(
  x: number,
  y: number,
  menuWidth: number,
  menuHeight: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  return {
    left: Math.min(x, windowWidth - menuWidth - MENU_EDGE_GAP),
    top: Math.min(y, windowHeight - menuHeight - MENU_EDGE_GAP),
  };
}
