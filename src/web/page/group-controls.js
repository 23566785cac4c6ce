// The controls of the favorites' groups: on the Favorites page a "Show
// groups" switch and the Groups button (group-dialog.js), and in the station
// details of a favorite the group it is in.
import { element, selectBox, textButton } from './dom.js';
import { groupDialog } from './group-dialog.js';
import { groupIdOf, groupsOf, inGroups, withGroupOf } from './favorite-groups.js';
import { changeGroups, isFavorite, library } from './library.js';
import { stationKey } from './values.js';

export function groupControls() {
  const label = element('label', 'sort-control group-switch');
  const box = element('input');
  box.type = 'checkbox';
  box.checked = inGroups(library);
  box.addEventListener('change', () => changeGroups({ favoritesInGroups: box.checked }));
  label.append(box, 'Show groups');
  return [label, textButton('Groups', 'secondary', () => groupDialog())];
}

// The "Group" choice of a favorite, or null (not a favorite, or no groups yet).
export function groupChoice(r) {
  const groups = groupsOf(library);
  if (!isFavorite(r) || !groups.length) return null;
  const key = stationKey(r);
  const box = selectBox([['', 'No group'], ...groups.map((g) => [g.id, g.name])], groupIdOf(library, key), 'Group');
  box.dataset.focus = 'group';
  box.addEventListener('change', () => changeGroups(withGroupOf(library, key, box.value)));
  const row = element('label', 'station-control');
  const head = element('span', 'station-control-head');
  head.append(element('span', null, 'Group'));
  row.append(head, box);
  return row;
}
