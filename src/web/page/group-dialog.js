// The dialog where the user makes, renames and deletes the favorites'
// groups. Each change is kept at once; what happened is said in the
// dialog's own status line (the page's live region lies behind the modal
// dialog), a problem in its alert line beside the field it is about.
import { element, showInvalid, textButton } from './dom.js';
import { groupsOf, withNewGroup, withoutGroup, withRenamedGroup } from './favorite-groups.js';
import { changeGroups, library } from './library.js';
import { offerUndo } from './undo.js';
import { countText } from './values.js';

const inGroup = (id) => Object.values(library.favoriteGroupOf || {}).filter((x) => x === id).length;

export function groupDialog() {
  const dialog = element('dialog', 'station-dialog group-dialog');
  dialog.setAttribute('aria-labelledby', 'groupDialogTitle');
  const title = element('h2', null, 'Groups');
  title.id = 'groupDialogTitle';
  const list = element('ul', 'group-list');
  list.setAttribute('aria-label', 'Your groups');
  const status = element('p', 'group-status');
  status.setAttribute('role', 'status');
  const error = element('p', 'dialog-error');
  error.setAttribute('role', 'alert');
  error.id = 'groupDialogError';

  const form = element('form', 'group-new');
  const wrap = element('label', 'dialog-field');
  const name = element('input', 'field');
  name.type = 'text';
  name.spellcheck = false;
  name.maxLength = 60;
  wrap.append(element('span', null, 'New group'), name);
  const add = textButton('Add group', 'secondary');
  add.type = 'submit';
  form.append(wrap, add);

  const done = textButton('Done', 'primary', () => dialog.close());
  const actions = element('div', 'dialog-actions');
  actions.append(done);

  const say = (text) => {
    error.textContent = '';
    status.textContent = text;
  };
  const complain = (problem, input) => {
    status.textContent = '';
    showInvalid(dialog.querySelectorAll('input'), input, error, problem);
  };

  // The list drawn anew after each change; `focusId` names the group whose
  // field takes focus ('' for the new group's field).
  function drawList(focusId) {
    const groups = groupsOf(library);
    list.replaceChildren(
      ...groups.map((g) => {
        const item = element('li', 'group-item');
        const field = element('input', 'field');
        field.type = 'text';
        field.value = g.name;
        field.maxLength = 60;
        field.spellcheck = false;
        field.dataset.group = g.id;
        field.setAttribute('aria-label', 'Name of group ' + g.name);
        field.addEventListener('change', () => rename(g, field));
        field.addEventListener('keydown', (e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            rename(g, field);
          }
        });
        const remove = textButton('Delete', 'secondary', () => deleteGroup(g));
        remove.setAttribute('aria-label', 'Delete group ' + g.name);
        item.append(field, remove);
        return item;
      }),
    );
    if (!groups.length) list.append(element('li', 'group-none', 'No groups yet.'));
    if (focusId === undefined) return;
    const target = focusId ? list.querySelector('[data-group="' + CSS.escape(focusId) + '"]') : null;
    (target || name).focus();
  }

  function rename(g, field) {
    const now = groupsOf(library).find((x) => x.id === g.id);
    if (!now || field.value.trim() === now.name) return;
    const { change, problem } = withRenamedGroup(library, g.id, field.value);
    if (problem) return complain(problem, field);
    changeGroups(change);
    drawList(g.id);
    say('Renamed ' + now.name + ' to ' + groupsOf(library).find((x) => x.id === g.id).name + '.');
  }

  function deleteGroup(g) {
    const groups = groupsOf(library);
    const at = groups.findIndex((x) => x.id === g.id);
    const before = { favoriteGroups: library.favoriteGroups, favoriteGroupOf: library.favoriteGroupOf };
    const n = inGroup(g.id);
    changeGroups(withoutGroup(library, g.id));
    const left = groupsOf(library);
    drawList(left.length ? left[Math.min(at, left.length - 1)].id : '');
    const text = 'Deleted ' + g.name + '.' + (n ? ' Its ' + countText(n, 'station stays', 'stations stay') + ' in your favorites.' : '');
    say(text);
    offerUndo(text, () => changeGroups(before));
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const { change, group, problem } = withNewGroup(library, name.value);
    if (problem) return complain(problem, name);
    changeGroups(change);
    name.value = '';
    drawList('');
    say('Added ' + group.name + '.');
  });

  dialog.append(title, list, form, error, status, actions);
  const opener = document.activeElement;
  dialog.addEventListener('close', () => {
    dialog.remove();
    if (opener && opener.isConnected) opener.focus();
  });
  document.body.append(dialog);
  drawList();
  dialog.showModal();
  name.focus();
  return dialog;
}
