// The page's fixed parts: the navigation, the search box, the skip link, the
// player bar's controls and the keyboard shortcut.
import { browse, showPage } from './browse.js';
import { wireDetails } from './details-panel.js';
import { load } from './directory.js';
import { byId, element, setIcon } from './dom.js';
import { saveLibrary, setSetting, toggleFavorite } from './library.js';
import { isActive, play, playback, setVolume, stop, toggleMute } from './playback.js';
import { stepQueue } from './queue.js';
import { wireShortcuts } from './shortcuts.js';
import { setSleepTimer } from './sleep.js';
import { wireTooltips } from './tooltips.js';
import { navigate, pages } from './view.js';

function brandAndIcons() {
  const brand = byId('brand');
  brand.addEventListener('error', () => {
    brand.hidden = true;
  });
  if (brand.complete && brand.naturalWidth === 0) brand.hidden = true;
  setIcon(byId('searchIcon'), 'search');
  setIcon(byId('refresh'), 'refresh');
  setIcon(byId('details'), 'info');
  setIcon(byId('prev'), 'prev');
  setIcon(byId('toggle'), 'play');
  setIcon(byId('next'), 'next');
  setIcon(byId('nowFav'), 'heart');
  setIcon(byId('mute'), 'volume');
}

function navigation() {
  for (const p of pages) {
    const b = element('button', 'nav');
    b.type = 'button';
    b.dataset.page = p.id;
    b.title = p.label;
    const ic = element('span');
    setIcon(ic, p.icon);
    b.append(ic, element('span', null, p.label));
    b.addEventListener('click', () => navigate(p.id));
    byId(p.group).append(b);
  }
}

function searchBox() {
  byId('global').addEventListener('submit', (e) => {
    e.preventDefault();
    showPage('all', { name: byId('search').value.trim() });
  });
  byId('refresh').addEventListener('click', () => load());

  // Our own clear button: the native one cannot follow the theme.
  const search = byId('search');
  const clear = byId('searchClear');
  setIcon(clear, 'close');
  const showClear = () => (clear.hidden = search.value === '');
  search.addEventListener('input', showClear);
  const cleared = () => {
    showClear();
    // A list filtered by name goes back to the whole directory.
    if (browse.filters.name) byId('global').requestSubmit();
  };
  clear.addEventListener('click', () => {
    search.value = '';
    search.focus();
    cleared();
  });
  // Escape empties a search field and fires its search event.
  search.addEventListener('search', () => {
    if (search.value === '') cleared();
  });
  showClear();
}

function focusHelpers() {
  byId('skip').addEventListener('click', (e) => {
    e.preventDefault();
    const first = [...document.querySelectorAll('.player button, .player input, .player select')].find((c) => !c.disabled);
    if (first) first.focus();
  });
  // The search box's ring is for keyboard focus; a text field counts as
  // focus-visible even when clicked, so the page tracks how focus came.
  document.addEventListener('pointerdown', () => document.documentElement.classList.add('pointer'), true);
  document.addEventListener('keydown', () => document.documentElement.classList.remove('pointer'), true);
}

function playerBar() {
  byId('toggle').addEventListener('click', () => {
    if (isActive()) stop();
    else if (playback.current) play(playback.current);
  });
  byId('prev').addEventListener('click', () => stepQueue(-1));
  byId('next').addEventListener('click', () => stepQueue(1));
  byId('nowFav').addEventListener('click', () => toggleFavorite(playback.current));
  byId('mute').addEventListener('click', toggleMute);
  const volume = byId('volume');
  volume.addEventListener('input', () => {
    const v = Number(volume.value);
    setVolume(v);
    setSetting('volume', v);
  });
  volume.addEventListener('change', () => saveLibrary());
  const sleep = byId('sleep');
  sleep.addEventListener('change', () => setSleepTimer(Number(sleep.value)));
}

export function wireShell() {
  brandAndIcons();
  navigation();
  searchBox();
  focusHelpers();
  playerBar();
  wireDetails();
  wireTooltips();
  wireShortcuts();
}
