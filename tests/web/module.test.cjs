// The WebAssembly build's bytes against the native tool's: the worlds it
// makes and runs, their brains, a script's runs and where a faulty script
// is placed, and each view's pixels against render's.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { cli, cliStatus, scratch, loadModule, firstDifference } = require('./helpers.cjs');
const png = require('./png.cjs');

const examples = path.join(__dirname, '..', '..', 'examples');
const dir = scratch();
const at = (name) => path.join(dir, name);
let m;

// A page of the module, with the clock frozen so that the Brain view's rate
// reads 0 as the tool's does.
function page(seed = 0) {
  const p = m._qv_page_new(seed, 0, 1);
  assert.notEqual(p, 0);
  return p;
}
const bytes = (p, size) => Buffer.from(m.HEAPU8.slice(m._qv_bytes(p), m._qv_bytes(p) + size));
function put(p, data) {
  const room = m._qv_bytes_room(p, data.length);
  m.HEAPU8.set(data, room);
}
const saved = (p) => bytes(p, m._qv_save(p));
function open(p, file) {
  put(p, fs.readFileSync(file));
  return m.ccall('qv_open', 'number', ['number', 'string'], [p, path.basename(file)]);
}
function loadScript(p, file) {
  put(p, fs.readFileSync(file));
  return m.ccall('qv_load_script', 'number', ['number', 'string'], [p, path.basename(file)]);
}
const hideBrain = (p) => assert.equal(m._qv_command(p, 40022), 0);

function sameBytes(got, want, what) {
  const d = firstDifference(got, want);
  assert.equal(d, -1, `${what}: first difference at byte ${d} of ${want.length} (got ${got.length})`);
}

test.before(async () => {
  m = await loadModule();
  cli(['new', '--seed', '7', '-o', at('seed7.qvs')]);
});

test('a new world is the tool\'s new world of the same seed', () => {
  for (const seed of [0, 7, 4294967295]) {
    cli(['new', '--seed', String(seed), '-o', at('new.qvs')]);
    const p = page(seed);
    sameBytes(saved(p), fs.readFileSync(at('new.qvs')), `seed ${seed}`);
    m._qv_page_free(p);
  }
});

test('a run with the brains swept gives the tool\'s world and brains', () => {
  cli(['run', at('seed7.qvs'), '--cycles', '300', '--brains-out', at('brains'), '-o', at('run.qvs')]);
  const p = page();
  assert.equal(open(p, at('seed7.qvs')), 0);
  m._qv_run(p, 300);
  sameBytes(saved(p), fs.readFileSync(at('run.qvs')), 'world');
  sameBytes(bytes(p, m._qv_brains(p)), fs.readFileSync(at('brains')), 'brains');
  m._qv_page_free(p);
});

test('with the Brain view hidden the brains are left out and the world is the same', () => {
  cli(['run', at('seed7.qvs'), '--cycles', '600', '-o', at('run600.qvs')]);
  const p = page();
  assert.equal(open(p, at('seed7.qvs')), 0);
  hideBrain(p);
  m._qv_run(p, 600);
  sameBytes(saved(p), fs.readFileSync(at('run600.qvs')), 'world');
  assert.equal(JSON.parse(m.UTF8ToString(m._qv_stats(p))).brainsSwept, false);
  // The Brain view of unswept brains is no picture of the tool's.
  assert.equal(m._qv_view(p, 2), -1);
  m._qv_page_free(p);
});

test('scripts run as the tool runs them, a brain-reading one with its view hidden too', () => {
  for (const name of ['seek_grassland.qs', 'brain_hunger.qs']) {
    const script = path.join(examples, name);
    cli(['run', at('seed7.qvs'), '--cycles', '400', '--script', script, '--brains-out', at('brains'), '-o', at('script.qvs')]);
    const p = page();
    assert.equal(open(p, at('seed7.qvs')), 0);
    hideBrain(p);
    assert.equal(loadScript(p, script), 0, m.UTF8ToString(m._qv_text(p)));
    m._qv_run(p, 400);
    sameBytes(saved(p), fs.readFileSync(at('script.qvs')), name);
    if (name === 'brain_hunger.qs') sameBytes(bytes(p, m._qv_brains(p)), fs.readFileSync(at('brains')), `${name} brains`);
    m._qv_page_free(p);
  }
});

test('faulty texts are placed as the tool places them', () => {
  fs.writeFileSync(at('bad.qs'), '/* steer */\n\nfunction(being){\n\tspeed = 3 <= 4;\n}\n');
  const checked = cliStatus(['check', 'bad.qs'], { cwd: dir });
  assert.equal(checked.status, 1);
  const p = page();
  assert.equal(loadScript(p, at('bad.qs')), -1);
  assert.equal(m.UTF8ToString(m._qv_text(p)), checked.out);
  assert.match(checked.out, /^bad\.qs:4:12: error: Unknown syntax\n$/);

  // A simulation file whose signature is wrong is refused where the tool
  // refuses it.
  const text = fs.readFileSync(at('seed7.qvs'), 'latin1');
  fs.writeFileSync(at('other.qvs'), text.replace('sig=20822;', 'sig=20823;'), 'latin1');
  const refused = cliStatus(['run', 'other.qvs', '--cycles', '1', '-o', 'x.qvs'], { cwd: dir });
  assert.equal(refused.status, 1);
  assert.equal(open(p, at('other.qvs')), -1);
  const placed = m.UTF8ToString(m._qv_text(p));
  assert.match(placed, /^other\.qvs:6:1: error: the signature is 20823, not 20822/);
  assert.equal(refused.err.split('\n')[0] + '\n', placed.split('\n')[0] + '\n');
  // The world the refusal left is still one to run and save.
  m._qv_run(p, 10);
  assert.ok(m._qv_save(p) > 0);
  m._qv_page_free(p);
});

test('every view is the tool\'s render, pixel for pixel', () => {
  const p = page();
  assert.equal(open(p, at('seed7.qvs')), 0);
  m._qv_run(p, 700);
  const names = { meters: 1, brain: 2, terrain: 4, map: 8 };
  for (const [name, bit] of Object.entries(names)) {
    cli(['render', at('seed7.qvs'), '--view', name, '--cycles', '700', '-o', at(name + '.png')]);
    const want = png.decode(fs.readFileSync(at(name + '.png')));
    const width = m._qv_view(p, bit);
    assert.equal(width, want.width, name);
    sameBytes(bytes(p, m._qv_bytes_size(p)), want.rgba, name);
  }
  m._qv_page_free(p);
});
