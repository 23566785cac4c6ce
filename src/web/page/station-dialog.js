// The dialog that adds or edits an own station.
import { browse, select } from './browse.js';
import { element, textButton } from './dom.js';
import { ownRecord } from './library-doc.js';
import { addOwnStations, alreadyFavorite, replaceOwnStation, saveLibrary } from './library.js';
import { acceptedAddress, asText, streamAddress } from './values.js';

export function stationDialog(editing) {
  const dialog = element('dialog', 'station-dialog');
  const form = element('form');
  form.method = 'dialog';
  const field = (label, value, hint) => {
    const wrap = element('label', 'dialog-field');
    const input = element('input', 'field');
    input.type = 'text';
    input.value = asText(value);
    input.spellcheck = false;
    wrap.append(element('span', null, label), input);
    if (hint) input.placeholder = hint;
    return [wrap, input];
  };
  const [nameRow, name] = field('Name', editing && editing.name);
  const [streamRow, stream] = field('Stream address', editing && streamAddress(editing), 'https://');
  const [logoRow, logo] = field('Logo address (optional)', editing && editing.favicon, 'https://');
  const [siteRow, site] = field('Website (optional)', editing && editing.homepage, 'https://');
  const error = element('p', 'dialog-error');
  error.setAttribute('role', 'alert');
  const actions = element('div', 'dialog-actions');
  const save = textButton('Save', 'primary');
  save.type = 'submit';
  actions.append(textButton('Cancel', 'secondary', () => dialog.close()), save);
  form.append(element('h2', null, editing ? 'Edit station' : 'Add a station'), nameRow, streamRow, logoRow, siteRow, error, actions);
  dialog.append(form);
  const optional = (input) => (input.value.trim() === '' ? '' : acceptedAddress(input.value.trim()) || null);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const n = name.value.trim();
    const address = acceptedAddress(stream.value.trim());
    const logoAddress = optional(logo);
    const siteAddress = optional(site);
    let problem = '';
    if (!n) problem = 'Enter a name.';
    else if (!address) problem = 'Enter a stream address starting with http:// or https://.';
    else if (logoAddress === null) problem = 'Enter a logo address starting with http:// or https://, or leave it empty.';
    else if (siteAddress === null) problem = 'Enter a website starting with http:// or https://, or leave it empty.';
    else if (alreadyFavorite(address, address, editing)) problem = 'This address is already in your favorites.';
    if (problem) {
      error.textContent = problem;
      return;
    }
    const r = ownRecord(n, address, logoAddress, siteAddress);
    if (editing) {
      replaceOwnStation(editing, r);
      if (browse.selected === editing) select(r);
    } else addOwnStations([r]);
    saveLibrary();
    dialog.close();
  });
  dialog.addEventListener('close', () => dialog.remove());
  document.body.append(dialog);
  dialog.showModal();
  name.focus();
  return dialog;
}
