// The dialog that adds or edits an own station.
import { completeAddress, refusedAddressReason } from './address-input.js';
import { browse, select } from './browse.js';
import { element, showInvalid, textButton } from './dom.js';
import { focusInspector } from './focus-keep.js';
import { ownRecord } from './library-doc.js';
import { addOwnStations, alreadyFavorite, replaceOwnStation, saveLibrary } from './library.js';
import { updateCurrent } from './queue.js';
import { acceptedAddress, asText, streamAddress } from './values.js';

let loopbackAllowed = false;

// For the browser tests only: their player lets stations on 127.0.0.1 through.
export function letLoopbackStations(on) {
  loopbackAllowed = !!on;
}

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
  error.id = 'stationDialogError';
  // An address typed without its scheme ("example.com/stream") means http://.
  for (const input of [stream, logo, site]) {
    input.addEventListener('change', () => {
      const done = completeAddress(input.value);
      if (done !== input.value.trim()) input.value = done;
    });
  }
  const optional = (input) => (input.value.trim() === '' ? '' : acceptedAddress(completeAddress(input.value)) || null);
  const complain = (problem, input) => showInvalid([name, stream, logo, site], input, error, problem);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const n = name.value.trim();
    const address = acceptedAddress(completeAddress(stream.value));
    const logoAddress = optional(logo);
    const siteAddress = optional(site);
    if (!n) return complain('Enter a name.', name);
    if (!address) return complain('Enter a stream address starting with http:// or https://.', stream);
    const refused = refusedAddressReason(address, loopbackAllowed);
    if (refused) return complain(refused, stream);
    if (logoAddress === null) return complain('Enter a logo address starting with http:// or https://, or leave it empty.', logo);
    if (siteAddress === null) return complain('Enter a website starting with http:// or https://, or leave it empty.', site);
    if (alreadyFavorite(address, address, editing)) return complain('This address is already in your favorites.', stream);
    const r = ownRecord(n, address, logoAddress, siteAddress);
    if (editing) {
      replaceOwnStation(editing, r);
      // The player bar and the panel follow an edit of the station playing.
      updateCurrent(editing, r);
      if (browse.selected === editing) select(r);
    } else addOwnStations([r]);
    saveLibrary();
    dialog.close();
  });
  // Focus goes back where the dialog was opened from; after a saved edit the
  // panel has been redrawn, so its Edit button is found again.
  const opener = document.activeElement;
  dialog.addEventListener('close', () => {
    dialog.remove();
    if (opener && opener.isConnected) opener.focus();
    else if (editing) focusInspector('edit');
  });
  document.body.append(dialog);
  dialog.showModal();
  name.focus();
  return dialog;
}
