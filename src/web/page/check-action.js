// The Favorites page's "Check favorites": asks the directory about every
// favorite with a station id, a batch at a time, takes over what changed
// (library.js) and says how it went in a line under the page's heading,
// which screen readers hear as a status. The button stays focusable while a
// check runs; a second press then does nothing.
import { lookUpStations } from './api.js';
import { element, textButton } from './dom.js';
import { checkBatches, checkText } from './favorite-check.js';
import { applyFavoriteCheck, library } from './library.js';

let running = false;

export const CHECK_LABEL = 'Check favorites';

function say(text) {
  const line = document.getElementById('checkResult');
  if (line) line.textContent = text;
}

async function check(button) {
  if (running) return;
  running = true;
  button.setAttribute('aria-disabled', 'true');
  const batches = checkBatches(library.favorites);
  if (batches.length) say('Checking favorites…');
  const asked = [];
  const records = [];
  let failed = 0;
  for (const ids of batches) {
    try {
      records.push(...(await lookUpStations(ids)).records);
      asked.push(...ids);
    } catch (e) {
      failed++;
    }
  }
  const result = asked.length ? applyFavoriteCheck(asked, records) : { updated: 0, missing: 0 };
  say(checkText(result, failed, batches.length));
  running = false;
  button.removeAttribute('aria-disabled');
}

// The button, for the heading's actions.
export function checkButton() {
  const b = textButton(CHECK_LABEL, 'secondary', () => check(b));
  return b;
}

// The line that tells the outcome, for under the heading.
export function checkResult() {
  const line = element('p', 'check-result');
  line.id = 'checkResult';
  line.setAttribute('role', 'status');
  return line;
}
