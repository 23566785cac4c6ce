// Groups of favorites ("News", "Jazz"): the groups, which group each
// favorite is in, and whether the Favorites page shows them. Each lives in a
// top-level key of the library of its own, so the favorite records stay as
// they are: "favoriteGroups" (a list of { id, name }), "favoriteGroupOf"
// (station key to group id) and "favoritesInGroups" (true or false). A key or
// entry that is missing or of the wrong type reads as its default: no groups,
// no favorite in a group, shown in groups. Pure: nothing here touches the
// document; the "with" functions return the changed keys only.
import { asText, stationKey } from './values.js';

export const GROUP_KEYS = Object.freeze(['favoriteGroups', 'favoriteGroupOf', 'favoritesInGroups']);
export const GROUP_NAME_MAX = 60;
export const NO_GROUP = 'No group';

const isMap = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const cleanName = (name) => asText(name).replace(/\s+/g, ' ').trim().slice(0, GROUP_NAME_MAX);
const sameName = (a, b) => a.localeCompare(b, undefined, { sensitivity: 'base' }) === 0;

// The groups of a document, in their order: entries with a text id and a
// name, the first of each id.
export function groupsOf(doc) {
  if (!Array.isArray(doc.favoriteGroups)) return [];
  const seen = new Set();
  const out = [];
  for (const g of doc.favoriteGroups) {
    if (!isMap(g) || typeof g.id !== 'string' || !g.id || typeof g.name !== 'string' || seen.has(g.id)) continue;
    seen.add(g.id);
    out.push({ id: g.id, name: cleanName(g.name) || 'Unnamed group' });
  }
  return out;
}

// Whether the Favorites page shows its groups (when it has any).
export const inGroups = (doc) => (typeof doc.favoritesInGroups === 'boolean' ? doc.favoritesInGroups : true);

// A function from a station key to its group's id ('' for none), for this
// document's groups.
export function groupReader(doc, groups = groupsOf(doc)) {
  const ids = new Set(groups.map((g) => g.id));
  const map = isMap(doc.favoriteGroupOf) ? doc.favoriteGroupOf : {};
  return (key) => {
    const id = key && Object.hasOwn(map, key) ? map[key] : '';
    return typeof id === 'string' && ids.has(id) ? id : '';
  };
}

export const groupIdOf = (doc, key) => groupReader(doc)(key);

export function groupNamed(doc, name) {
  const n = cleanName(name);
  return groupsOf(doc).find((g) => sameName(g.name, n)) || null;
}

// What is wrong with a name for a new group (or for the group `id` renamed), or ''.
export function groupNameProblem(doc, name, id = '') {
  const n = cleanName(name);
  if (!n) return 'Enter a name for the group.';
  const other = groupNamed(doc, n);
  if (other && other.id !== id) return 'There is a group named ' + other.name + ' already.';
  return '';
}

// The first id of the form g1, g2, … that no group has.
function freeId(groups) {
  const taken = new Set(groups.map((g) => g.id));
  let n = groups.length + 1;
  for (let i = 1; i <= n; i++) if (!taken.has('g' + i)) return 'g' + i;
  return 'g' + n;
}

// { change, group }: a new group at the end, or { problem } for a name that cannot be one.
export function withNewGroup(doc, name) {
  const problem = groupNameProblem(doc, name);
  if (problem) return { problem };
  const groups = groupsOf(doc);
  const group = { id: freeId(groups), name: cleanName(name) };
  return { change: { favoriteGroups: [...groups, group] }, group };
}

export function withRenamedGroup(doc, id, name) {
  const problem = groupNameProblem(doc, name, id);
  if (problem) return { problem };
  const groups = groupsOf(doc);
  if (!groups.some((g) => g.id === id)) return { problem: 'This group is gone.' };
  return { change: { favoriteGroups: groups.map((g) => (g.id === id ? { id, name: cleanName(name) } : g)) } };
}

// The station keys of the favorites that are in a group, as the map keeps
// them: entries of stations no longer favorites, or of groups gone, are dropped.
function keptMap(doc, groups, drop = () => false) {
  const read = groupReader(doc, groups);
  const out = {};
  for (const f of Array.isArray(doc.favorites) ? doc.favorites : []) {
    const k = stationKey(f);
    const id = read(k);
    if (id && !drop(k, id)) out[k] = id;
  }
  return out;
}

// The group gone; its stations stay favorites, in no group.
export function withoutGroup(doc, id) {
  const groups = groupsOf(doc).filter((g) => g.id !== id);
  return { favoriteGroups: groups, favoriteGroupOf: keptMap(doc, groups) };
}

// The favorite of key `key` in the group `id` ('' for none).
export function withGroupOf(doc, key, id) {
  const groups = groupsOf(doc);
  const map = keptMap(doc, groups, (k) => k === key);
  if (id && groups.some((g) => g.id === id)) map[key] = id;
  return { favoriteGroupOf: map };
}

// The favorites of keys `pairs[i][0]` in the groups named `pairs[i][1]`
// (an import's), groups missing made at the end; a favorite already in a
// group stays there. { change, made }: made counts the new groups.
export function withGroupsByName(doc, pairs) {
  let groups = groupsOf(doc);
  const read = groupReader(doc, groups);
  const favorites = new Set((Array.isArray(doc.favorites) ? doc.favorites : []).map(stationKey));
  const map = keptMap(doc, groups);
  let made = 0;
  for (const [key, name] of pairs) {
    const n = cleanName(name);
    if (!n || !favorites.has(key) || read(key) || map[key]) continue;
    let g = groups.find((x) => sameName(x.name, n));
    if (!g) {
      g = { id: freeId(groups), name: n };
      groups = [...groups, g];
      made++;
    }
    map[key] = g.id;
  }
  return { change: { favoriteGroups: groups, favoriteGroupOf: map }, made };
}

// The rows (favorites, in the order their sort gives) laid out for the page:
// { rows, lines }. Without groups shown, rows are as given and lines null.
// In groups, rows come group by group in the groups' order (each keeping
// the order given), the ones in no group last; lines lists, in drawing
// order, each group's heading ({ id, name, count }) followed by the indexes
// into rows of its stations. Every group has its heading, an empty one too;
// the heading of the stations in no group is only there when some are.
export function groupedRows(rows, doc) {
  const groups = groupsOf(doc);
  if (!groups.length || !inGroups(doc)) return { rows, lines: null };
  const read = groupReader(doc, groups);
  const byGroup = new Map(groups.map((g) => [g.id, []]));
  const loose = [];
  for (const r of rows) {
    const id = read(stationKey(r));
    (id ? byGroup.get(id) : loose).push(r);
  }
  const out = [];
  const lines = [];
  const add = (id, name, list) => {
    lines.push({ id, name, count: list.length });
    for (const r of list) {
      lines.push(out.length);
      out.push(r);
    }
  };
  for (const g of groups) add(g.id, g.name, byGroup.get(g.id));
  if (loose.length) add('', NO_GROUP, loose);
  return { rows: out, lines };
}

// The line of each row in `lines` (a row's place in the drawing).
export function lineOfRows(lines, count) {
  const at = new Int32Array(count);
  if (!lines) {
    for (let i = 0; i < count; i++) at[i] = i;
    return at;
  }
  lines.forEach((x, i) => {
    if (typeof x === 'number') at[x] = i;
  });
  return at;
}

// The heading a row sits under: the last heading line before its line.
export function headingOf(lines, line) {
  for (let i = line; i >= 0; i--) if (typeof lines[i] === 'object') return lines[i];
  return null;
}

// The name of a group's M3U #EXTGRP line, or '' for a favorite in none.
export function groupNamer(doc) {
  const groups = groupsOf(doc);
  const names = new Map(groups.map((g) => [g.id, g.name]));
  const read = groupReader(doc, groups);
  return (r) => names.get(read(stationKey(r))) || '';
}

// An own station's key changed (its address edited): its group follows it.
// The changed key only, or nothing when it was in no group.
export function keptInGroup(doc, oldKey, newKey) {
  const id = groupIdOf(doc, oldKey);
  if (!id || oldKey === newKey) return {};
  const map = { ...doc.favoriteGroupOf };
  delete map[oldKey];
  map[newKey] = id;
  return { favoriteGroupOf: map };
}
