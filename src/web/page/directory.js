// The directory pages' list: the filter bar, the pager and the answers of
// the station search. Older answers are dropped.
import { searchStations } from './api.js';
import { awaitRows, browse, filterBy, setOffset, showRows } from './browse.js';
import { byId, element, selectBox, textButton, textField } from './dom.js';
import { asText, streamAddress } from './values.js';

const formats = ['MP3', 'AAC', 'AAC+', 'OGG', 'OPUS', 'FLAC', 'WMA'];

// The browser's English region names, sorted, without the codes that are not countries.
function countryList() {
  const skip = new Set(['EU', 'UN', 'ZZ', 'QO', 'XA', 'XB', 'XK']);
  const out = [];
  let names;
  try {
    names = new Intl.DisplayNames(['en'], { type: 'region' });
  } catch (e) {
    return out;
  }
  for (let i = 0; i < 26; i++) {
    for (let j = 0; j < 26; j++) {
      const code = String.fromCharCode(65 + i, 65 + j);
      if (skip.has(code)) continue;
      let name;
      try {
        name = names.of(code);
      } catch (e) {
        continue;
      }
      if (name && name !== code) out.push([code, name]);
    }
  }
  out.sort((a, b) => a[1].localeCompare(b[1]));
  return out;
}

let countries = null;

// Raised by every page build and load; an answer for an older one is dropped.
let request = 0;
let loadController = null;

// Drops the load in flight: a new page is being built.
export function cancelLoad() {
  request++;
  if (loadController) loadController.abort();
  loadController = null;
}

export function listArea(label) {
  const line = element('div', 'sectionline');
  const notice = element('div', 'notice');
  notice.id = 'notice';
  line.append(element('h2', null, label), notice);
  const list = element('div', 'list');
  list.id = 'list';
  return [line, list];
}

// The pager button last pressed: its focus is given back once the next page
// has arrived (both are disabled while it loads).
let pagerFocus = null;

function turnPage(offset, button) {
  pagerFocus = document.activeElement === button ? button.id : null;
  setOffset(offset);
  load();
}

function restorePagerFocus() {
  const wanted = pagerFocus && byId(pagerFocus);
  pagerFocus = null;
  // The browser moves focus off a button the load disabled only at its next
  // rendering, which a quick answer can come before: focus still on a
  // disabled pager button is lost all the same.
  const a = document.activeElement;
  const lost = !a || a === document.body || (a.disabled && (a.id === 'more' || a.id === 'back'));
  if (!wanted || !lost) return;
  const other = byId(wanted.id === 'more' ? 'back' : 'more');
  const firstRow = document.querySelector('#list .station');
  // Past the last page "Next" is off: "Previous" is its neighbour.
  const target = !wanted.disabled ? wanted : other && !other.disabled ? other : firstRow;
  if (target) target.focus();
}

export function pager() {
  const p = element('div', 'pager');
  const back = textButton('Previous', 'secondary', () => turnPage(Math.max(0, browse.offset - 100), back));
  back.id = 'back';
  const more = textButton('Next', 'secondary', () => turnPage(browse.offset + 100, more));
  more.id = 'more';
  back.disabled = more.disabled = true;
  p.append(back, more);
  return p;
}

export function filterBar() {
  const filters = browse.filters;
  if (!countries) countries = countryList();
  const form = element('form', 'filterbar');
  const country = selectBox([['', 'All countries'], ...countries], asText(filters.countrycode), 'Country');
  const tag = textField('Genre or tag', asText(filters.tag));
  const language = textField('Language', asText(filters.language));
  const codec = selectBox([['', 'All formats'], ...formats.map((f) => [f, f])], asText(filters.codec), 'Audio format');
  const apply = textButton('Apply', 'secondary');
  apply.type = 'submit';
  const group = (...controls) => {
    const g = element('div', 'filtergroup');
    g.append(...controls);
    return g;
  };
  form.append(group(country, tag), group(language, codec, apply));
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    // Keeps a name from the global search.
    filterBy({ countrycode: country.value, tag: tag.value.trim(), language: language.value.trim(), codec: codec.value });
    load();
  });
  return form;
}

function listMessage(text, action) {
  const list = byId('list');
  if (!list) return;
  const m = element('div', 'empty', text);
  if (action) {
    m.append(element('br'), action);
  }
  list.replaceChildren(m);
}

function setPager(back, more) {
  if (byId('back')) byId('back').disabled = !back;
  if (byId('more')) byId('more').disabled = !more;
}

// Fetches the directory page for the current filters and offset.
export async function load() {
  const mine = ++request;
  if (loadController) loadController.abort();
  const controller = new AbortController();
  loadController = controller;
  const notice = byId('notice');
  if (!notice) return;
  notice.textContent = 'Loading stations…';
  awaitRows();
  listMessage('Connecting to Radio Browser…');
  setPager(false, false);
  try {
    const { records, cached } = await searchStations(browse.filters, browse.offset, controller.signal);
    if (mine !== request) return;
    showRows(records.filter((x) => x && typeof x === 'object' && streamAddress(x)));
    // The range counts the directory's places, those of records without a
    // stream address too, so that the next page goes on from where it ends.
    const range = browse.rows.length ? browse.offset + 1 + '–' + (browse.offset + records.length) : '0 stations';
    notice.textContent = (cached ? 'Cached · ' : '') + range;
    setPager(browse.offset > 0, records.length >= 100);
    restorePagerFocus();
  } catch (e) {
    if (mine !== request) return;
    restorePagerFocus();
    awaitRows();
    listMessage(
      'The station directory could not be reached. Check your internet connection.',
      textButton('Try again', 'secondary', () => load()),
    );
    notice.textContent = 'Unavailable';
    setPager(false, false);
  }
}
