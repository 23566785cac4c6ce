// Building blocks of the page's elements. Nothing runs at import.

export const byId = (id) => document.getElementById(id);

export function element(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

// Text in any script (a station's name, a title) laid out in its own
// direction, so that a Hebrew or Arabic title keeps its punctuation in place.
export function ownDirection(e) {
  e.dir = 'auto';
  return e;
}

// The same inside a line of other text: <bdi>.
export const isolated = (text) => element('bdi', null, text);

export function textButton(label, cls, handler) {
  const b = element('button', cls, label);
  b.type = 'button';
  if (handler) b.addEventListener('click', handler);
  return b;
}

export function iconButton(name, label, handler, extra) {
  const b = element('button', 'icon' + (extra ? ' ' + extra : ''));
  b.type = 'button';
  b.title = label;
  b.setAttribute('aria-label', label);
  setIcon(b, name);
  if (handler) b.addEventListener('click', handler);
  return b;
}

const SVG_OPEN =
  '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" ' +
  'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">';
const FILL = ' fill="currentColor"';
const ICONS = {
  home: '<path d="M3.5 10.5 12 3.5l8.5 7"/><path d="M5.5 9v11.5h13V9"/><path d="M10 20.5v-6h4v6"/>',
  radio:
    '<rect x="3" y="8.5" width="18" height="12" rx="2"/><path d="M7 8.5 16.5 3.5"/>' +
    '<path d="M6.5 12.5h11"/><path d="M7 16.5h1M10 16.5h1M13 16.5h1M16 16.5h1"/>',
  globe:
    '<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/>' +
    '<path d="M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z"/>',
  heart: '<path d="M12 20 4.7 12.9a4.8 4.8 0 0 1 6.8-6.8l.5.5.5-.5a4.8 4.8 0 0 1 6.8 6.8z"/>',
  clock: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>',
  settings:
    '<path d="M18.87 10.63 21.24 10.98 21.24 13.02 18.87 13.37 17.82 15.89 19.26 17.81 17.81 19.26 ' +
    '15.89 17.82 13.37 18.87 13.02 21.24 10.98 21.24 10.63 18.87 8.11 17.82 6.19 19.26 4.74 17.81 ' +
    '6.18 15.89 5.13 13.37 2.76 13.02 2.76 10.98 5.13 10.63 6.18 8.11 4.74 6.19 6.19 4.74 8.11 6.18 ' +
    '10.63 5.13 10.98 2.76 13.02 2.76 13.37 5.13 15.89 6.18 17.81 4.74 19.26 6.19 17.82 8.11z"/>' +
    '<circle cx="12" cy="12" r="2.8"/>',
  search: '<circle cx="11" cy="11" r="6.5"/><path d="m16 16 4.5 4.5"/>',
  close: '<path d="m7 7 10 10M17 7 7 17"/>',
  info: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5M12 7.6v.2"/>',
  copy: '<rect x="8.5" y="8.5" width="11" height="11" rx="2"/><path d="M15.5 8.5v-3a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3"/>',
  refresh: '<path d="M20 12a8 8 0 1 1-2.34-5.66"/><path d="M18.2 2.8v3.9h-3.9"/>',
  play: '<path d="M8 5.5v13l10.5-6.5z"' + FILL + '/>',
  stop: '<rect x="6.5" y="6.5" width="11" height="11" rx="2"' + FILL + '/>',
  prev: '<path d="M6 5.5v13"/><path d="M18.5 5.5v13L9 12z"' + FILL + '/>',
  next: '<path d="M5.5 5.5v13L15 12z"' + FILL + '/><path d="M18 5.5v13"/>',
  volume:
    '<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="M15.5 9a4 4 0 0 1 0 6"/>' +
    '<path d="M18 6.5a7.5 7.5 0 0 1 0 11"/>',
  mute: '<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="m16 9.5 5 5M21 9.5l-5 5"/>',
};

// Each icon is parsed once; every button gets a copy.
const parsedIcons = new Map();

export function setIcon(e, name) {
  let icon = parsedIcons.get(name);
  if (!icon) {
    const t = document.createElement('template');
    t.innerHTML = SVG_OPEN + (ICONS[name] || '') + '</svg>';
    icon = t.content.firstChild;
    parsedIcons.set(name, icon);
  }
  e.replaceChildren(icon.cloneNode(true));
}

export function selectBox(items, value, label) {
  const s = element('select');
  s.setAttribute('aria-label', label);
  for (const [v, t] of items) {
    const o = element('option', null, t);
    o.value = v;
    s.append(o);
  }
  s.value = value === undefined || value === null ? '' : value;
  return s;
}

// Says `problem` in `error` about `input`, the one of `inputs` marked invalid
// and described by it, and puts focus there.
export function showInvalid(inputs, input, error, problem) {
  error.textContent = problem;
  for (const i of inputs) {
    if (i === input) {
      i.setAttribute('aria-invalid', 'true');
      i.setAttribute('aria-describedby', error.id);
    } else {
      i.removeAttribute('aria-invalid');
      i.removeAttribute('aria-describedby');
    }
  }
  input.focus();
}

export function textField(label, value) {
  const f = element('input', 'field');
  f.type = 'text';
  f.placeholder = label;
  f.setAttribute('aria-label', label);
  f.value = value;
  return f;
}

// Follows a link as a download, through a hidden anchor.
export function followDownload(href, name) {
  const a = element('a');
  a.href = href;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
}

export function download(text, type, name) {
  const href = URL.createObjectURL(new Blob([text], { type }));
  followDownload(href, name);
  setTimeout(() => URL.revokeObjectURL(href), 1000);
}

export async function copyTitle(text, button) {
  try {
    await navigator.clipboard.writeText(text);
    button.classList.add('on');
    setTimeout(() => button.classList.remove('on'), 1500);
  } catch (e) {
    // the browser refused the clipboard; the title stays on screen to copy by hand
  }
}
