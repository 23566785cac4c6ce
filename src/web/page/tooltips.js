// A name or title cut with an ellipsis shows the whole text as a tooltip
// while the pointer is over it; a text that fits gets none. One listener for
// the whole page, so that lists drawn anywhere need nothing of their own.
const CUT = '.station-name, .detail, .truncate, .track-title, .held-song > span';
const marked = new WeakSet();

function follow(e) {
  const el = e.target instanceof Element ? e.target.closest(CUT) : null;
  if (!el) return;
  const cut = el.scrollWidth > el.clientWidth + 1;
  if (cut) {
    el.title = el.textContent;
    marked.add(el);
  } else if (marked.has(el)) {
    el.removeAttribute('title');
    marked.delete(el);
  }
}

export function wireTooltips() {
  document.addEventListener('pointerover', follow);
  document.addEventListener('focusin', follow);
}
