// Keeps keyboard focus across a redraw that replaces elements: controls that
// stand for the same thing carry the same data-focus key, so the one focused
// before is found again in the new drawing. Reads and moves focus only.
import { byId } from './dom.js';

// The key of the focused control inside root: null when focus is elsewhere,
// '' when the focused element carries no key.
export function focusKeyIn(root) {
  const a = document.activeElement;
  if (!root || !a || a === document.body || !root.contains(a)) return null;
  const k = a.closest('[data-focus]');
  return k && root.contains(k) ? k.dataset.focus : '';
}

// Focuses the control with this key inside root, else the fallback element.
export function refocus(root, key, fallback) {
  const found = key ? root.querySelector('[data-focus="' + CSS.escape(key) + '"]') : null;
  const target = found || fallback;
  if (target && target.isConnected) target.focus({ preventScroll: !found });
  return !!found;
}

// A control of the station details panel, else its heading.
export function focusInspector(key) {
  const panel = byId('inspector');
  if (panel) refocus(panel, key, panel.querySelector('.inspect-name'));
}
