// The wizard script through a PowerShell grammar (tree-sitter's, run as
// WebAssembly): it must parse without an error node, and the check must see
// the slips that would only show on Windows as a wizard that does not start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import v8 from 'node:v8';

// V8's optimising compiler spends over ten seconds on the grammar's parse
// table (and the process waits for it at exit) to speed up parses that take
// milliseconds anyway: the baseline compiler alone is enough.
v8.setFlagsFromString('--liftoff-only');

const here = path.dirname(fileURLToPath(import.meta.url));
const script = readFileSync(path.join(here, '../../src/setup/wizard/wizard.ps1'), 'utf8');
const require = createRequire(import.meta.url);

let made = null;
function parser() {
  made ??= makeParser();
  return made;
}

async function makeParser() {
  const { Parser, Language } = await import('web-tree-sitter');
  await Parser.init();
  const grammar = path.join(path.dirname(require.resolve('tree-sitter-powershell/package.json')),
                            'tree-sitter-powershell.wasm');
  const p = new Parser();
  p.setLanguage(await Language.load(grammar));
  return p;
}

// The first error or missing node, as "line:column type", or null.
function firstError(node) {
  if (node.isError || node.isMissing)
    return `${node.startPosition.row + 1}:${node.startPosition.column + 1} ${node.type}`;
  for (const child of node.children) {
    const found = firstError(child);
    if (found) return found;
  }
  return null;
}

test('the wizard script parses as PowerShell', async () => {
  const tree = (await parser()).parse(script);
  assert.equal(firstError(tree.rootNode), null);
  assert.equal(tree.rootNode.hasError, false);
});

test('the parser sees a broken script', async () => {
  const p = await parser();
  const broken = [
    ['a handler without its closing brace', script.replace('} })\n\n$timer.Add_Tick', '}\n\n$timer.Add_Tick')],
    ['an open string', script.replace("'Installation failed.'", "'Installation failed.")],
  ];
  for (const [what, text] of broken) {
    assert.notEqual(text, script, what);
    assert.equal(p.parse(text).rootNode.hasError, true, what);
  }
});
