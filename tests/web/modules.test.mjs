// The shape of the page's module graph (src/web/page): main.js is the entry
// that nothing imports, and no import cycle exists (one would leave a module
// reading another's bindings before they are set).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', 'web', 'page');

function importGraph(files) {
  const graph = new Map();
  for (const [name, text] of files) graph.set(name, [...text.matchAll(/^import[^;]*?from '\.\/([\w-]+\.js)';/gms)].map((m) => m[1]));
  return graph;
}

// Every cycle found by a depth-first walk, as "a.js -> b.js -> a.js".
function cycles(graph) {
  const found = [];
  const state = new Map();
  const walk = (n, trail) => {
    state.set(n, 'open');
    for (const m of graph.get(n) || []) {
      if (state.get(m) === 'open') found.push([...trail.slice(trail.indexOf(m)), m].join(' -> '));
      else if (!state.has(m)) walk(m, [...trail, m]);
    }
    state.set(n, 'done');
  };
  for (const n of graph.keys()) if (!state.has(n)) walk(n, [n]);
  return found;
}

const files = fs.readdirSync(dir).filter((f) => f.endsWith('.js')).map((f) => [f, fs.readFileSync(path.join(dir, f), 'utf8')]);
const graph = importGraph(files);

test('the check finds a cycle and a missing one', () => {
  const g = importGraph([
    ['a.js', "import { b } from './b.js';\nimport {\n  c,\n} from './c.js';\n"],
    ['b.js', "import { a } from './a.js';\n"],
    ['c.js', ''],
  ]);
  assert.deepEqual(g.get('a.js'), ['b.js', 'c.js']);
  assert.deepEqual(cycles(g), ['a.js -> b.js -> a.js']);
  assert.deepEqual(cycles(importGraph([['a.js', "import { c } from './c.js';"], ['c.js', '']])), []);
});

test('the page modules import each other without a cycle; main.js is imported by none', () => {
  assert.ok(graph.size > 10, 'the modules were read');
  assert.deepEqual(cycles(graph), []);
  for (const [name, imports] of graph) assert.ok(!imports.includes('main.js'), name);
  for (const [name, imports] of graph) for (const m of imports) assert.ok(graph.has(m), `${name} imports ${m}`);
});
