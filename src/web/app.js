'use strict';

// ---- Page utilities -------------------------------------------------------

const $ = (id) => document.getElementById(id);

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

function btn(label, cls, handler) {
  const b = el('button', cls, label);
  b.type = 'button';
  if (handler) b.addEventListener('click', handler);
  return b;
}

function ib(name, label, handler, extra) {
  const b = el('button', 'icon' + (extra ? ' ' + extra : ''));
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

function icon(name) {
  return SVG_OPEN + (ICONS[name] || '') + '</svg>';
}

function setIcon(e, name) {
  e.innerHTML = icon(name);
}

function select(items, value, label) {
  const s = el('select');
  s.setAttribute('aria-label', label);
  for (const [v, t] of items) {
    const o = el('option', null, t);
    o.value = v;
    s.append(o);
  }
  s.value = value === undefined || value === null ? '' : value;
  return s;
}

function str(x) {
  return x === undefined || x === null ? '' : String(x);
}

function status(text) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('live', text === 'Live');
}

// ---- Library document -------------------------------------------------------

let state = { favorites: [], history: [], volume: 75, theme: 'dark' };

function key(r) {
  if (!r) return '';
  return str(r.stationuuid) || str(r.url_resolved) || str(r.url);
}

// Absolute http(s) address without credentials, normalised; '' otherwise.
function url(text) {
  try {
    const u = new URL(str(text));
    if ((u.protocol === 'http:' || u.protocol === 'https:') && !u.username && !u.password) return u.href;
  } catch (e) {
    // not an address
  }
  return '';
}

function streamURL(r) {
  if (!r) return '';
  return str(r.url_resolved) ? url(r.url_resolved) : url(r.url);
}

let saving = Promise.resolve();

function save() {
  const body = JSON.stringify(state);
  saving = saving
    .then(() =>
      fetch('state', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).then((r) => {
        if (!r.ok) throw new Error('save refused');
      }),
    )
    .catch(() => status('Could not save your library'));
}

function favorite(r) {
  const k = key(r);
  return !!r && state.favorites.some((f) => key(f) === k);
}

function toggleFav(r) {
  if (!r) return;
  const k = key(r);
  if (favorite(r)) state.favorites = state.favorites.filter((f) => key(f) !== k);
  else state.favorites.unshift(r);
  save();
  updatePlayer();
  inspect();
  if (page === 'fav') showLibraryRows();
  draw();
}

function recordPlay(r) {
  const k = key(r);
  state.history = [r, ...state.history.filter((h) => key(h) !== k)].slice(0, 200);
  save();
  if (page === 'history') {
    showLibraryRows();
    draw();
  }
}

function clearHistory() {
  if (!window.confirm('Clear your listening history?')) return;
  state.history = [];
  save();
}

function exportM3U() {
  const lines = ['#EXTM3U'];
  for (const f of state.favorites) {
    lines.push('#EXTINF:-1,' + str(f && f.name).replace(/[\r\n]/g, ' '));
    lines.push(streamURL(f));
  }
  const text = state.favorites.length ? lines.join('\n') : '#EXTM3U\n';
  const href = URL.createObjectURL(new Blob([text], { type: 'audio/x-mpegurl' }));
  const a = el('a');
  a.href = href;
  a.download = 'TideWhistle Radio.m3u';
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(href), 1000);
}

function num(x) {
  if (typeof x === 'number') return x;
  if (typeof x === 'string' && x.trim() !== '') return Number(x);
  return NaN;
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

function normalise() {
  if (!Array.isArray(state.favorites)) state.favorites = [];
  if (!Array.isArray(state.history)) state.history = [];
  const e = state.eq && typeof state.eq === 'object' && !Array.isArray(state.eq) ? state.eq : {};
  const stored = Array.isArray(e.values) ? e.values : [];
  state.eq = {
    enabled: e.enabled !== false,
    values: bands.map((_, i) => {
      const v = num(stored[i]);
      return Number.isNaN(v) ? 0 : clamp(v, -12, 12);
    }),
    preset: typeof e.preset === 'string' ? e.preset : 'Flat',
  };
  const v = Number(state.volume);
  state.volume = Number.isNaN(v) ? 0 : clamp(v, 0, 100);
}

async function start() {
  try {
    const r = await fetch('state', { cache: 'no-store' });
    if (r.ok) {
      const body = JSON.parse(await r.text());
      if (body && typeof body === 'object' && !Array.isArray(body)) Object.assign(state, body);
    }
  } catch (e) {
    // run on the defaults
  }
  normalise();
  audio.volume = state.volume / 100;
  $('volume').value = state.volume;
  document.body.classList.toggle('light', state.theme === 'light');
  art($('nowArt'));
  updatePlayer();
  inspect();
  render();
  const beat = () => fetch('beat', { cache: 'no-store' }).catch(() => {});
  beat();
  setInterval(beat, 15000);
}

// ---- Pages, lists and search ------------------------------------------------

const pages = [
  { group: 'browse', id: 'home', icon: 'home', label: 'Discover' },
  { group: 'browse', id: 'all', icon: 'radio', label: 'All stations' },
  { group: 'browse', id: 'world', icon: 'globe', label: 'Countries' },
  { group: 'library', id: 'fav', icon: 'heart', label: 'Favorites' },
  { group: 'library', id: 'history', icon: 'clock', label: 'History' },
  { group: 'bottomnav', id: 'settings', icon: 'settings', label: 'Settings' },
];

const pageText = {
  home: ['Discover', 'Live radio from around the world.', 'Popular worldwide'],
  all: ['All stations', 'Search the worldwide radio directory.', 'Stations'],
  world: ['Countries', 'Browse the international directory by country and language.', 'Stations'],
  fav: ['Favorites', 'Your saved radio stations.', 'Saved stations'],
  history: ['History', 'Stations you have listened to.', 'Recently played'],
};

const formats = ['MP3', 'AAC', 'AAC+', 'OGG', 'OPUS', 'FLAC', 'WMA'];

const countries = (() => {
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
})();

let page = 'home';
let rows = [];
let selected = null;
let filters = {};
let offset = 0;
let request = 0;
let loadController = null;

function nav(id) {
  page = id;
  filters = {};
  offset = 0;
  $('search').value = '';
  render();
}

function heading(title, sub) {
  const h = el('div', 'heading');
  const left = el('div');
  left.append(el('h1', null, title), el('p', 'sub', sub));
  h.append(left);
  return h;
}

function listArea(label) {
  const line = el('div', 'sectionline');
  const notice = el('div', 'notice');
  notice.id = 'notice';
  line.append(el('h2', null, label), notice);
  const list = el('div', 'list');
  list.id = 'list';
  return [line, list];
}

function showLibraryRows() {
  // Only station records can be shown; anything else in a hand-edited file is skipped.
  rows = (page === 'fav' ? state.favorites : state.history).filter((r) => r && typeof r === 'object' && !Array.isArray(r));
  const n = $('notice');
  if (n) n.textContent = rows.length + ' stations';
}

function render() {
  request++;
  if (loadController) loadController.abort();
  loadController = null;
  const view = $('view');
  view.replaceChildren();
  for (const b of document.querySelectorAll('.nav')) {
    const on = b.dataset.page === page;
    b.classList.toggle('active', on);
    if (on) b.setAttribute('aria-current', 'page');
    else b.removeAttribute('aria-current');
  }
  $('refresh').disabled = page === 'fav' || page === 'history' || page === 'settings';
  $('view').parentElement.scrollTop = 0;
  if (page === 'settings') {
    settingsPage(view);
    return;
  }
  const [title, sub, label] = pageText[page];
  view.append(heading(title, sub));
  if (page === 'fav' || page === 'history') {
    view.append(...listArea(label));
    showLibraryRows();
    draw();
    return;
  }
  if (page === 'home' && state.history.length) view.append(resumeCard(state.history[0]));
  view.append(filterBar(), ...listArea(label), pager());
  load();
}

function resumeCard(r) {
  const card = el('div', 'resume');
  const box = el('div', 'art');
  art(box, r);
  const info = el('div', 'resume-info');
  info.append(el('div', 'station-name', str(r.name)), el('div', 'detail', 'Continue listening'));
  card.append(box, info, btn('Play station', 'primary', () => play(r)));
  return card;
}

function pager() {
  const p = el('div', 'pager');
  const back = btn('Previous', 'secondary', () => {
    offset = Math.max(0, offset - 100);
    load();
  });
  back.id = 'back';
  const more = btn('Next', 'secondary', () => {
    offset += 100;
    load();
  });
  more.id = 'more';
  back.disabled = more.disabled = true;
  p.append(back, more);
  return p;
}

function textField(label, value) {
  const f = el('input', 'field');
  f.type = 'text';
  f.placeholder = label;
  f.setAttribute('aria-label', label);
  f.value = str(value);
  return f;
}

function filterBar() {
  const form = el('form', 'filterbar');
  const country = select([['', 'All countries'], ...countries], str(filters.countrycode), 'Country');
  const tag = textField('Genre or tag', filters.tag);
  const language = textField('Language', filters.language);
  const codec = select([['', 'All formats'], ...formats.map((f) => [f, f])], str(filters.codec), 'Audio format');
  const apply = btn('Apply', 'secondary');
  apply.type = 'submit';
  form.append(country, tag, language, codec, apply);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    filters.countrycode = country.value;
    filters.tag = tag.value.trim();
    filters.language = language.value.trim();
    filters.codec = codec.value;
    offset = 0;
    load();
  });
  return form;
}

function listMessage(text, action) {
  const list = $('list');
  if (!list) return;
  const m = el('div', 'empty', text);
  if (action) {
    m.append(el('br'), action);
  }
  list.replaceChildren(m);
}

function setPager(back, more) {
  if ($('back')) $('back').disabled = !back;
  if ($('more')) $('more').disabled = !more;
}

async function load() {
  const mine = ++request;
  if (loadController) loadController.abort();
  const controller = new AbortController();
  loadController = controller;
  const notice = $('notice');
  if (!notice) return;
  notice.textContent = 'Loading stations…';
  rows = [];
  listMessage('Connecting to Radio Browser…');
  setPager(false, false);
  try {
    const q = new URLSearchParams();
    for (const [k, v] of Object.entries(filters)) q.append(k, v);
    q.append('offset', String(offset));
    const r = await fetch('stations?' + q, { signal: controller.signal });
    if (!r.ok) throw new Error('directory status');
    const data = JSON.parse(await r.text());
    if (!Array.isArray(data)) throw new Error('directory answer');
    if (mine !== request) return;
    rows = data.filter((x) => x && typeof x === 'object' && streamURL(x));
    draw();
    const range = rows.length ? offset + 1 + '–' + (offset + rows.length) : '0 stations';
    notice.textContent = (r.headers.has('X-Cached') ? 'Cached · ' : '') + range;
    setPager(offset > 0, data.length >= 100);
  } catch (e) {
    if (mine !== request) return;
    rows = [];
    listMessage(
      'The station directory could not be reached. Check your internet connection.',
      btn('Try again', 'secondary', () => load()),
    );
    notice.textContent = 'Unavailable';
    setPager(false, false);
  }
}

function rowDetail(r) {
  return (str(r.tags) || str(r.language) || 'Internet radio').split(',').slice(0, 4).join(', ');
}

const isPlaying = (r) => active && !!current && key(current) === key(r);

function draw() {
  const list = $('list');
  if (!list) return;
  // Keep keyboard focus on the same row across the rebuild.
  const focused = document.activeElement;
  const focusRow = focused && focused.closest ? focused.closest('.station') : null;
  const focusKey = focusRow && list.contains(focusRow) ? focusRow.dataset.key : null;
  const focusPart = focusRow ? (focused === focusRow ? 'row' : focused.classList.contains('play') ? 'play' : 'fav') : '';
  list.replaceChildren();
  if (!rows.length) {
    const text =
      page === 'fav'
        ? 'No favorites yet. Select the heart beside any station to save it.'
        : page === 'history'
          ? 'Your listening history will appear here.'
          : 'No stations to display.';
    list.append(el('div', 'empty', text));
    return;
  }
  const head = el('div', 'tablehead');
  head.append(el('span'), el('span', null, 'Station'), el('span', 'country', 'Country'), el('span', 'quality', 'Format'), el('span'), el('span'));
  list.append(head);
  let refocus = null;
  for (const r of rows) {
    const d = stationRow(r);
    list.append(d);
    if (focusKey !== null && !refocus && d.dataset.key === focusKey) {
      refocus = focusPart === 'row' ? d : d.querySelector(focusPart === 'play' ? '.play' : '.icon:not(.play)');
    }
  }
  if (refocus) refocus.focus({ preventScroll: true });
}

function stationRow(r) {
  const k = key(r);
  const d = el('div', 'station');
  d.tabIndex = 0;
  d.dataset.key = k;
  if (selected && key(selected) === k) d.classList.add('selected');
  const on = isPlaying(r);
  if (on) d.classList.add('playing');
  const box = el('div', 'art');
  art(box, r);
  const nameBlock = el('div', 'truncate');
  nameBlock.append(el('div', 'station-name', str(r.name)), el('div', 'detail', rowDetail(r)));
  const country = el('div', 'country truncate', str(r.country) || '—');
  const quality = el('div', 'quality', str(r.codec) || '—');
  if (Number(r.bitrate)) quality.append(el('small', null, str(r.bitrate) + ' kbps'));
  const fav = ib('heart', 'Favorite ' + str(r.name), () => toggleFav(r), favorite(r) ? 'on' : '');
  const playBtn = ib(on ? 'stop' : 'play', 'Play or stop ' + str(r.name), () => (isPlaying(r) ? stop() : play(r)), 'play');
  d.append(box, nameBlock, country, quality, fav, playBtn);
  const pick = () => {
    selected = r;
    draw();
    inspect();
  };
  d.addEventListener('click', (e) => {
    if (!e.target.closest('button')) pick();
  });
  d.addEventListener('dblclick', (e) => {
    if (!e.target.closest('button')) play(r);
  });
  d.addEventListener('keydown', (e) => {
    if (e.target !== d) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      play(r);
    } else if (e.key === ' ') {
      e.preventDefault();
      pick();
    }
  });
  return d;
}

function inspect() {
  const panel = $('inspector');
  panel.replaceChildren(el('div', 'inspector-label', 'Station details'));
  const r = selected || current;
  const box = el('div', 'art');
  if (!r) {
    art(box);
    panel.append(
      box,
      el('h2', 'inspect-name', 'Select a station'),
      el('p', 'sub location', 'Choose a station from the directory to view its information.'),
    );
    return;
  }
  art(box, r);
  const where = [str(r.country), str(r.state)].filter(Boolean).join(' · ');
  panel.append(box, el('h2', 'inspect-name', str(r.name)), el('p', 'sub location', where));
  const actions = el('div', 'inspect-actions');
  actions.append(
    btn(isPlaying(r) ? 'Stop' : 'Play station', 'primary', () => (isPlaying(r) ? stop() : play(r))),
    ib('heart', 'Favorite', () => toggleFav(r), favorite(r) ? 'on' : ''),
  );
  panel.append(actions);
  const facts = el('div', 'facts');
  const fact = (label, value) => {
    if (!value) return;
    const row = el('div', 'fact');
    row.append(el('span', null, label), el('span', null, value));
    facts.append(row);
  };
  fact('Country', str(r.country));
  fact('Language', str(r.language));
  fact('Format', str(r.codec));
  fact('Bitrate', Number(r.bitrate) ? str(r.bitrate) + ' kbps' : '');
  if (facts.childElementCount) panel.append(facts);
  if (current && key(current) === key(r) && track) {
    const t = el('div', 'track-info');
    t.append(el('p', 'track-label', 'Now playing'), el('p', null, track));
    panel.append(t);
  }
  const tags = str(r.tags).split(',').filter(Boolean).join(', ');
  if (tags) panel.append(el('p', 'tags', tags));
  const home = url(r.homepage);
  if (home) {
    const a = el('a', 'site', 'Station website ↗');
    a.href = home;
    a.target = '_blank';
    a.rel = 'noopener noreferrer';
    a.referrerPolicy = 'no-referrer';
    panel.append(a);
  }
}

function art(box, r) {
  setIcon(box, 'radio');
  if (!r || !url(r.favicon)) return;
  const img = el('img');
  img.alt = '';
  img.loading = 'lazy';
  img.referrerPolicy = 'no-referrer';
  img.addEventListener('error', () => img.remove());
  img.src = 'image?url=' + encodeURIComponent(str(r.favicon));
  box.append(img);
}

// ---- Playback engine ----------------------------------------------------------

const audio = $('audio');
let current = null;
let active = false;
let queue = [];
let retry = 0;
let retryTimer = null;
let pending = false;
let generation = 0;
let watchdog = null;
let session = '';
let metadataTimer = null;
let track = '';
let hls = null;

function stationDetail(r) {
  return [str(r.country), str(r.codec), Number(r.bitrate) ? str(r.bitrate) + ' kbps' : ''].filter(Boolean).join(' · ');
}

function play(r) {
  stop();
  try {
    initAudio();
  } catch (e) {
    console.error(e);
  }
  current = r;
  selected = r;
  const k = key(r);
  queue = rows.some((x) => key(x) === k) ? rows.slice() : [r];
  active = true;
  retry = 0;
  pending = true;
  art($('nowArt'), r);
  $('nowName').textContent = str(r.name);
  $('nowDetail').textContent = stationDetail(r);
  setMedia('');
  updatePlayer();
  inspect();
  draw();
  connect();
}

function isHLS(r, src) {
  return Number(r.hls) === 1 || /\.m3u8(?=$|[?#])/i.test(src);
}

function armWatchdog(g) {
  clearTimeout(watchdog);
  watchdog = setTimeout(() => fail(g), 25000);
}

function startAudio(g) {
  const p = audio.play();
  if (p && p.catch) {
    p.catch((e) => {
      if (e && e.name === 'NotAllowedError' && g === generation && active) {
        stop();
        status('Press Play to start');
      }
    });
  }
}

function connect() {
  if (!current || !active) return;
  detach();
  const g = generation;
  const src = streamURL(current);
  if (!src) {
    stop();
    status('Invalid stream address');
    return;
  }
  session = crypto.randomUUID();
  updateTrack('');
  status(retry > 0 ? 'Reconnecting…' : 'Connecting…');
  armWatchdog(g);
  if (isHLS(current, src)) {
    connectHLS(src, g);
    return;
  }
  audio.src = 'stream?url=' + encodeURIComponent(src) + '&id=' + encodeURIComponent(session);
  const id = session;
  metadataTimer = setInterval(() => poll(g, id), 2000);
  startAudio(g);
}

function connectHLS(src, g) {
  const source = 'hls?url=' + encodeURIComponent(src);
  const Lib = window.Hls;
  if (Lib && Lib.isSupported()) {
    // Titles are read from the metadata event; cue tracks would need a data:
    // track source, which the page's media policy refuses.
    const h = new Lib({
      enableWorker: false,
      lowLatencyMode: false,
      maxBufferLength: 20,
      backBufferLength: 15,
      enableID3MetadataCues: false,
      enableEmsgMetadataCues: false,
    });
    hls = h;
    h.on(Lib.Events.ERROR, (_, data) => {
      if (data && data.fatal) fail(g);
    });
    h.on(Lib.Events.MANIFEST_PARSED, () => {
      if (g === generation) startAudio(g);
    });
    h.on(Lib.Events.FRAG_PARSING_METADATA, (_, data) => {
      if (g !== generation) return;
      for (const s of (data && data.samples) || []) {
        const t = id3Text(s.data);
        if (t) updateTrack(t);
      }
    });
    h.attachMedia(audio);
    h.loadSource(source);
  } else if (audio.canPlayType('application/vnd.apple.mpegurl')) {
    audio.src = source;
    startAudio(g);
  } else {
    stop();
    status('Unable to play this stream');
  }
}

function detach() {
  generation++;
  clearTimeout(watchdog);
  watchdog = null;
  clearInterval(metadataTimer);
  metadataTimer = null;
  if (hls) {
    try {
      hls.destroy();
    } catch (e) {
      // already gone
    }
    hls = null;
  }
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
}

function stop() {
  active = false;
  clearTimeout(retryTimer);
  retryTimer = null;
  detach();
  updateTrack('');
  status('Stopped');
  updatePlayer();
  draw();
  inspect();
}

function fail(g) {
  if (!active || g !== generation) return;
  detach();
  clearTimeout(retryTimer);
  retryTimer = null;
  if (retry >= 3) {
    stop();
    status('Station temporarily unavailable');
    return;
  }
  retry++;
  status('Reconnecting (' + retry + '/3)');
  retryTimer = setTimeout(connect, 1000 * 2 ** retry);
}

audio.addEventListener('playing', () => {
  if (!active) return;
  clearTimeout(watchdog);
  watchdog = null;
  status('Live');
  retry = 0;
  if (pending) {
    pending = false;
    const r = current;
    recordPlay(r);
    if (str(r.stationuuid)) fetch('click?id=' + encodeURIComponent(str(r.stationuuid))).catch(() => {});
  }
});
audio.addEventListener('waiting', () => {
  if (!active) return;
  status('Buffering…');
  armWatchdog(generation);
});
audio.addEventListener('error', () => {
  if (active && audio.error) fail(generation);
});
audio.addEventListener('ended', () => {
  if (active) fail(generation);
});

function poll(g, id) {
  fetch('metadata?id=' + encodeURIComponent(id), { cache: 'no-store' })
    .then((r) => r.json())
    .then((d) => {
      if (g === generation && active) updateTrack(d && d.title);
    })
    .catch(() => {});
}

function setMedia(t) {
  if (!('mediaSession' in navigator) || typeof MediaMetadata === 'undefined' || !current) return;
  try {
    const name = str(current.name);
    const parts = t.split(' - ');
    const m =
      parts.length >= 2
        ? { title: parts.slice(1).join(' - '), artist: parts[0], album: name }
        : { title: t || name, artist: name, album: name };
    navigator.mediaSession.metadata = new MediaMetadata(m);
  } catch (e) {
    // metadata is a courtesy
  }
}

function updateTrack(title) {
  const t = str(title).trim().slice(0, 500);
  if (t === track) return;
  track = t;
  if (!current) return;
  $('nowDetail').textContent = t || stationDetail(current);
  setMedia(t);
  if (selected && key(selected) === key(current)) inspect();
}

function synchsafe(b, o) {
  return ((b[o] & 0x7f) << 21) | ((b[o + 1] & 0x7f) << 14) | ((b[o + 2] & 0x7f) << 7) | (b[o + 3] & 0x7f);
}

function id3Frame(x) {
  if (!x.length) return null;
  const enc = x[0];
  let rest = x.subarray(1);
  let label;
  if (enc === 0) label = 'windows-1252';
  else if (enc === 1) {
    if (rest[0] === 0xff && rest[1] === 0xfe) label = 'utf-16le';
    else if (rest[0] === 0xfe && rest[1] === 0xff) label = 'utf-16be';
    else return null;
    rest = rest.subarray(2);
  } else if (enc === 2) label = 'utf-16be';
  else if (enc === 3) label = 'utf-8';
  else return null;
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(rest).replace(/\0/g, '').trim();
  } catch (e) {
    return null;
  }
}

function id3Text(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes || []);
  let title = '';
  let artist = '';
  let p = 0;
  while (b.length - p >= 10) {
    if (b[p] !== 0x49 || b[p + 1] !== 0x44 || b[p + 2] !== 0x33) {
      p++;
      continue;
    }
    const v = b[p + 3];
    const end = Math.min(b.length, p + 10 + synchsafe(b, p + 6));
    if ((v !== 3 && v !== 4) || b[p + 5] & 0xc0) {
      p = end;
      continue;
    }
    let i = p + 10;
    while (end - i >= 10) {
      const id = String.fromCharCode(b[i], b[i + 1], b[i + 2], b[i + 3]);
      const size = v === 4 ? synchsafe(b, i + 4) : b[i + 4] * 0x1000000 + ((b[i + 5] << 16) | (b[i + 6] << 8) | b[i + 7]);
      if (size === 0 || i + 10 + size > end) break;
      if (id === 'TIT2' || id === 'TPE1') {
        const t = id3Frame(b.subarray(i + 10, i + 10 + size));
        if (t !== null) {
          if (id === 'TIT2') title = t;
          else artist = t;
        }
      }
      i += 10 + size;
    }
    p = end;
  }
  if (!title) return '';
  return artist ? artist + ' - ' + title : title;
}

function step(direction) {
  if (queue.length < 2) return;
  const q = queue.slice();
  const k = key(current);
  const i = q.findIndex((x) => key(x) === k);
  play(q[(((i + direction) % q.length) + q.length) % q.length]);
  queue = q;
  updatePlayer();
}

function updatePlayer() {
  const t = $('toggle');
  setIcon(t, active ? 'stop' : 'play');
  t.disabled = !current;
  const f = $('nowFav');
  f.disabled = !current;
  f.classList.toggle('on', !!current && favorite(current));
  $('prev').disabled = $('next').disabled = queue.length < 2;
  setIcon($('mute'), audio.muted ? 'mute' : 'volume');
}

// ---- Equalizer and output chain -------------------------------------------------

const bands = [31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000];
const bandLabel = (f) => (f >= 1000 ? f / 1000 + 'k' : String(f));
const presets = {
  Flat: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
  Pop: [-1, 2, 3, 2, 0, -1, 1, 3, 2, 0],
  Rock: [4, 3, 1, -1, -2, 0, 2, 3, 4, 3],
  Jazz: [3, 2, 1, 2, -1, -1, 0, 2, 3, 2],
  Classical: [3, 2, 1, 0, 0, 0, 0, 1, 2, 3],
  Electronic: [4, 3, 1, 0, -2, 0, 1, 2, 3, 4],
  Speech: [-5, -4, -2, 1, 3, 4, 3, 1, -1, -3],
  'Bass boost': [6, 5, 4, 2, 0, 0, 0, 0, 0, 0],
};

let ctx = null;
let preamp = null;
let eqNodes = [];
let limiter = null;

function initAudio() {
  if (!ctx) {
    const Context = window.AudioContext || window.webkitAudioContext;
    ctx = new Context();
    const source = ctx.createMediaElementSource(audio);
    preamp = ctx.createGain();
    eqNodes = bands.map((f) => {
      const n = ctx.createBiquadFilter();
      n.type = 'peaking';
      n.frequency.value = Math.min(f, 0.45 * ctx.sampleRate);
      n.Q.value = 1.4;
      n.gain.value = 0;
      return n;
    });
    limiter = ctx.createDynamicsCompressor();
    limiter.threshold.value = -2;
    limiter.knee.value = 0;
    limiter.ratio.value = 20;
    limiter.attack.value = 0.003;
    limiter.release.value = 0.15;
    let node = source;
    for (const next of [preamp, ...eqNodes, limiter]) {
      node.connect(next);
      node = next;
    }
    limiter.connect(ctx.destination);
    applyEQ();
  }
  if (ctx.state !== 'running') ctx.resume().catch(() => {});
}

function applyEQ() {
  if (!ctx) return;
  const working = state.eq.values.map((v) => (state.eq.enabled ? v : 0));
  const now = ctx.currentTime;
  eqNodes.forEach((n, i) => n.gain.setTargetAtTime(working[i], now, 0.015));
  const boosted = working.some((v) => v > 0);
  const headroom = Math.max(0, ...working) + (boosted ? 3 : 0);
  preamp.gain.setTargetAtTime(Math.pow(10, -headroom / 20), now, 0.02);
}

function eqPanel() {
  const eq = state.eq;
  const panel = el('section', 'eq-panel');
  const head = el('div', 'eq-head');
  const sw = el('label', 'eq-switch');
  const check = el('input');
  check.type = 'checkbox';
  check.setAttribute('aria-label', 'Enable equalizer');
  sw.append(check, document.createTextNode('Enabled'));
  head.append(el('div', 'eq-title', 'Equalizer'), sw);
  const tools = el('div', 'eq-tools');
  const preset = select([...Object.keys(presets), 'Custom'].map((n) => [n, n]), eq.preset, 'Equalizer preset');
  const reset = btn('Reset', 'secondary', () => {
    state.eq.values = bands.map(() => 0);
    state.eq.preset = 'Flat';
    sync();
    applyEQ();
    save();
  });
  tools.append(preset, reset);
  const grid = el('div', 'eq-grid');
  const sliders = [];
  const values = [];
  bands.forEach((f, i) => {
    const band = el('div', 'eq-band');
    const out = el('output', 'eq-value');
    const s = el('input');
    s.type = 'range';
    s.min = '-12';
    s.max = '12';
    s.step = '1';
    s.setAttribute('aria-label', f + ' Hz gain');
    s.addEventListener('input', () => {
      state.eq.values[i] = Number(s.value);
      state.eq.preset = 'Custom';
      sync();
      applyEQ();
    });
    s.addEventListener('change', () => save());
    band.append(out, s, el('div', 'eq-freq', bandLabel(f)));
    grid.append(band);
    sliders.push(s);
    values.push(out);
  });
  function sync() {
    const e = state.eq;
    preset.value = e.preset;
    check.checked = e.enabled;
    e.values.forEach((v, i) => {
      sliders[i].value = String(v);
      values[i].textContent = v > 0 ? '+' + v : String(v);
      sliders[i].disabled = !e.enabled;
    });
    preset.disabled = reset.disabled = !e.enabled;
  }
  check.addEventListener('change', () => {
    state.eq.enabled = check.checked;
    sync();
    applyEQ();
    save();
  });
  preset.addEventListener('change', () => {
    // "Custom" has no gains of its own: choosing it changes nothing.
    if (!Object.prototype.hasOwnProperty.call(presets, preset.value)) {
      sync();
      return;
    }
    state.eq.values = presets[preset.value].slice();
    state.eq.preset = preset.value;
    sync();
    applyEQ();
    save();
  });
  sync();
  panel.append(head, el('p', 'sub', 'Adjust the sound to your speakers or headphones.'), tools, grid, el('p', 'eq-foot', 'Frequency (Hz) · Gain (dB)'));
  return panel;
}

// ---- Settings, sleep timer, keyboard ----------------------------------------------

function settingRow(title, description, control) {
  const row = el('div', 'setting');
  const text = el('div');
  text.append(el('strong', null, title), el('div', 'desc', description));
  row.append(text, control);
  return row;
}

function settingsPage(view) {
  view.append(heading('Settings', 'Playback and local library preferences.'));
  const box = el('div', 'settings');
  const theme = select([['dark', 'Dark'], ['light', 'Light']], str(state.theme), 'Appearance');
  theme.addEventListener('change', () => {
    state.theme = theme.value;
    document.body.classList.toggle('light', theme.value === 'light');
    save();
  });
  box.append(
    settingRow('Appearance', 'Choose the interface color scheme.', theme),
    settingRow('Listening history', 'Remove the locally stored list of recently played stations.', btn('Clear history', 'secondary', clearHistory)),
    settingRow('Export favorites', 'Save your favorites as an M3U playlist.', btn('Export M3U', 'secondary', exportM3U)),
    eqPanel(),
  );
  const about = el('div', 'about');
  const credit = el('p', null, 'Station directory: ');
  const link = el('a', null, 'Radio Browser');
  link.href = 'https://www.radio-browser.info/';
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  link.referrerPolicy = 'no-referrer';
  credit.append(link);
  const title = el('p');
  title.append(el('strong', null, 'About'));
  about.append(title, el('p', null, 'Discover live radio from around the world, browse stations by country or genre, and save your favorites.'), credit);
  box.append(about);
  view.append(box);
}

let sleepTimer = null;

// ---- Wiring ---------------------------------------------------------------------

(function shell() {
  const brand = $('brand');
  brand.addEventListener('error', () => {
    brand.hidden = true;
  });
  if (brand.complete && brand.naturalWidth === 0) brand.hidden = true;
  setIcon($('searchIcon'), 'search');
  setIcon($('refresh'), 'refresh');
  setIcon($('prev'), 'prev');
  setIcon($('toggle'), 'play');
  setIcon($('next'), 'next');
  setIcon($('nowFav'), 'heart');
  setIcon($('mute'), 'volume');

  for (const p of pages) {
    const b = el('button', 'nav');
    b.type = 'button';
    b.dataset.page = p.id;
    b.title = p.label;
    const ic = el('span');
    setIcon(ic, p.icon);
    b.append(ic, el('span', null, p.label));
    b.addEventListener('click', () => nav(p.id));
    $(p.group).append(b);
  }

  $('global').addEventListener('submit', (e) => {
    e.preventDefault();
    page = 'all';
    filters = { name: $('search').value.trim() };
    offset = 0;
    render();
  });
  $('refresh').addEventListener('click', () => load());

  $('toggle').addEventListener('click', () => {
    if (active) stop();
    else if (current) play(current);
  });
  $('prev').addEventListener('click', () => step(-1));
  $('next').addEventListener('click', () => step(1));
  $('nowFav').addEventListener('click', () => toggleFav(current));
  $('mute').addEventListener('click', () => {
    audio.muted = !audio.muted;
    updatePlayer();
  });
  const volume = $('volume');
  volume.addEventListener('input', () => {
    const v = Number(volume.value);
    audio.volume = v / 100;
    state.volume = v;
  });
  volume.addEventListener('change', () => save());

  const sleep = $('sleep');
  sleep.addEventListener('change', () => {
    clearTimeout(sleepTimer);
    sleepTimer = null;
    const minutes = Number(sleep.value);
    if (minutes) {
      sleepTimer = setTimeout(() => {
        sleepTimer = null;
        stop();
        sleep.value = '0';
      }, minutes * 60000);
    }
  });

  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && (e.key === 'k' || e.key === 'K')) {
      e.preventDefault();
      $('search').focus();
      $('search').select();
    }
  });
})();

start();
