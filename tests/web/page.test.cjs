// The page in a real browser: Debian's Chromium driven by playwright-core
// against a server this test starts on 127.0.0.1 and stops by its process
// id. The page loads; the API's run and save give the tool's world and its
// views the tool's pixels; the keys steer as the desktop's do; Open and Save
// go through the file picker, a drop and the download; a faulty script
// shows where it is wrong.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { cli, cliStatus, pageDir, scratch, firstDifference } = require('./helpers.cjs');
const png = require('./png.cjs');

const root = path.join(__dirname, '..', '..');
const dir = scratch();
const at = (name) => path.join(dir, name);
const artefacts = process.env.QV_ARTEFACTS || dir;

// The browser: a setting, else chromium on PATH.
function chromiumPath() {
  if (process.env.QV_CHROMIUM) return process.env.QV_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (e) { /* not this one */ }
  }
  return '';
}

let server, browser, page, address;

test.before(async () => {
  server = spawn('python3', [path.join(root, 'scripts', 'serve-web'), '--port', '0', pageDir],
    { env: { ...process.env, QV_SERVE_QUIET: '1' }, stdio: ['ignore', 'pipe', 'inherit'] });
  address = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (d) => {
      said += d;
      const found = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(said);
      if (found) resolve(found[1]);
    });
    server.on('exit', (code) => reject(new Error(`serve-web ended with ${code}`)));
  });
  const { chromium } = require('playwright-core');
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  page = await browser.newPage({ viewport: { width: 1120, height: 760 }, acceptDownloads: true });
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(address + '?seed=7');
  await page.waitForFunction(() => window.q !== undefined, null, { timeout: 30000 });
  cli(['new', '--seed', '7', '-o', at('seed7.qvs')]);
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) process.kill(server.pid, 'SIGTERM');
});

const stats = () => page.evaluate(() => q.stats());

test('the page loads the program: four windows, their titles, the menus and a world', async () => {
  assert.equal(await page.locator('canvas.qv-view').count(), 4);
  const captions = await page.locator('.qv-caption').allTextContents();
  assert.deepEqual(captions.sort(), ['Brain', 'Map', 'Quenvale : Meters', 'Terrain']);
  const menus = await page.locator('.qv-menu').allTextContents();
  assert.deepEqual(menus, ['File', 'Edit', 'Control', 'View', 'Help']);
  assert.equal((await stats()).population, 23);
  // The frames run: the clock moves.
  const before = (await stats()).cycles;
  await page.waitForFunction((c) => q.stats().cycles > c, before, { timeout: 10000 });
  await page.locator('[data-menu=view]').click();
  await page.locator('[data-item=inspector]').click();
  await page.locator('[data-menu=view]').click();
  await page.locator('[data-item=population]').click();
  // To the end of the second day, through the API, so that the chart and the
  // map show a run.
  await page.evaluate(() => { q.pause(); q.run(2 * 1440 - q.stats().cycles); });
  assert.equal((await stats()).cycles, 2 * 1440);
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(artefacts, 'web_page.png') });
});

test('q.run and q.save give the tool\'s run of the same world', async () => {
  cli(['run', at('seed7.qvs'), '--cycles', '1440', '-o', at('day.qvs')]);
  const text = fs.readFileSync(at('seed7.qvs'), 'latin1');
  const saved = await page.evaluate((t) => { q.pause(); q.open(t, 'seed7.qvs'); q.run(1440); return q.save(); }, text);
  assert.equal(saved, fs.readFileSync(at('day.qvs'), 'latin1'));
});

test('each q.view is the tool\'s render of the world, pixel for pixel', async () => {
  // A second program on the page, its clock frozen so that the Brain view's
  // rate reads 0 as the tool's does.
  const text = fs.readFileSync(at('seed7.qvs'), 'latin1');
  const views = await page.evaluate(async (t) => {
    const host = document.createElement('div');
    document.body.append(host);
    const r = await Quenvale.start(host, { seed: 1, frozenClock: true });
    r.pause();
    r.open(t, 'seed7.qvs');
    r.run(500);
    const out = {};
    for (const name of Quenvale.views) out[name] = Array.from(r.view(name));
    r.stop();
    host.remove();
    return out;
  }, text);
  for (const name of ['meters', 'brain', 'terrain', 'map']) {
    cli(['render', at('seed7.qvs'), '--view', name, '--cycles', '500', '-o', at(name + '.png')]);
    const want = png.decode(fs.readFileSync(at(name + '.png')));
    const d = firstDifference(Buffer.from(views[name]), want.rgba);
    assert.equal(d, -1, `${name}: first difference at byte ${d}`);
  }
});

test('the keys steer the selected ape as the desktop\'s do', async () => {
  await page.evaluate(() => q.pause(true));
  const canvas = (view) => page.locator(`.qv-window[data-view=${view}] canvas`);
  // A coordinate past an edge goes to the opposite edge.
  const wrap = (v) => (v > 16383 ? 0 : v < 0 ? 16383 : v);
  // Map window: the arrows shift the ape by 100 units.
  await canvas('map').focus();
  const s = await stats();
  await page.keyboard.press('ArrowRight');
  let t = await stats();
  assert.equal(t.x, wrap(s.x + 100));
  await page.keyboard.press('ArrowUp');
  const u = await stats();
  assert.equal(u.y, wrap(t.y - 100));
  // Terrain window: left turns by one (the facing falls by one of 64).
  await canvas('terrain').focus();
  await page.keyboard.press('ArrowLeft');
  t = await stats();
  assert.equal(t.facing, (u.facing + 63) % 64);
  // Control with up selects the next ape, with down the one before.
  await page.keyboard.down('Control');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.up('Control');
  assert.equal((await stats()).selected, (t.selected + 1) % t.population);
  await page.keyboard.down('Control');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.up('Control');
  assert.equal((await stats()).selected, t.selected);
  // F8 steps the paused run one cycle.
  const cycles = (await stats()).cycles;
  await page.keyboard.press('F8');
  assert.equal((await stats()).cycles, cycles + 1);
});

test('the Inspector shows an ape\'s lineage as the tool\'s pedigree of the same cycles', async () => {
  cli(['new', '--seed', '42', '-o', at('seed42.qvs')]);
  cli(['run', at('seed42.qvs'), '--cycles', '7700', '--pedigree', at('pedigree42.csv'), '-o', at('run42.qvs')]);
  // Each row's fields, a list of two parents kept as one.
  const rows = fs.readFileSync(at('pedigree42.csv'), 'latin1').trim().split('\n').slice(1)
    .map((line) => line.replace(/"\[(\d+),(\d+)\]"/, '[$1;$2]').split(','));
  const living = rows.filter((f) => f[3] === '');
  const text = fs.readFileSync(at('seed42.qvs'), 'latin1');
  await page.evaluate((t) => { q.pause(true); q.open(t, 'seed42.qvs'); q.run(7700); }, text);
  if (await page.locator('.qv-inspector').isHidden()) {
    await page.locator('[data-menu=view]').click();
    await page.locator('[data-item=inspector]').click();
  }
  // Control with down, from the first ape: the last, born last.
  await page.locator('.qv-window[data-view=meters] canvas').focus();
  await page.keyboard.down('Control');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.up('Control');
  const s = await stats();
  assert.equal(s.selected, living.length - 1);
  const row = living[s.selected];
  const n = row[0];
  const children = rows.filter((f) => f[4] === n || f[5] === n).length;
  const want = { number: n, mother: row[4], father: row[5], generation: row[6], children: String(children) };
  assert.notEqual(want.mother, '', 'the last ape was born in the run');
  await page.waitForFunction((w) => Object.entries(w).every(([name, value]) =>
    document.querySelector(`.qv-inspector [data-field=${name}]`).textContent === value), want, { timeout: 10000 });
});

test('Open and Save go through the file picker, a drop and the download', async () => {
  cli(['new', '--seed', '99', '-o', at('seed99.qvs')]);
  cli(['run', at('seed99.qvs'), '--cycles', '0', '-o', at('seed99-saved.qvs')]);
  await page.evaluate(() => q.pause(true));
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-menu=file]').click();
  await page.locator('[data-item=open]').click();
  await (await chooser).setFiles(at('seed99.qvs'));
  await page.waitForFunction(() => document.querySelector('.qv-caption').textContent === 'seed99.qvs : Meters');
  const download = page.waitForEvent('download');
  await page.locator('[data-menu=file]').click();
  await page.locator('[data-item=save]').click();
  const file = await download;
  assert.equal(file.suggestedFilename(), 'seed99.qvs');
  await file.saveAs(at('downloaded.qvs'));
  assert.equal(fs.readFileSync(at('downloaded.qvs'), 'latin1'), fs.readFileSync(at('seed99-saved.qvs'), 'latin1'));

  // A dropped file opens too.
  const text = fs.readFileSync(at('seed7.qvs'), 'latin1');
  const drop = await page.evaluateHandle((t) => {
    const d = new DataTransfer();
    d.items.add(new File([t], 'dropped.qvs'));
    return d;
  }, text);
  await page.dispatchEvent('.qv', 'drop', { dataTransfer: drop });
  await page.waitForFunction(() => document.querySelector('.qv-caption').textContent === 'dropped.qvs : Meters');
  cli(['run', at('seed7.qvs'), '--cycles', '0', '-o', at('seed7-saved.qvs')]);
  assert.equal(await page.evaluate(() => q.save()), fs.readFileSync(at('seed7-saved.qvs'), 'latin1'));
});

test('a faulty script shows where it is wrong, as the tool\'s check does', async () => {
  fs.writeFileSync(at('bad.qs'), '/* steer */\n\nfunction(being){\n\tspeed = 3 <= 4;\n}\n');
  const checked = cliStatus(['check', 'bad.qs'], { cwd: dir });
  assert.equal(checked.status, 1);
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-menu=file]').click();
  await page.locator('[data-item=open-script]').click();
  await (await chooser).setFiles(at('bad.qs'));
  const box = page.locator('dialog.qv-box[open]');
  await box.waitFor();
  assert.equal(await box.locator('h2').textContent(), 'Quenvale File Error');
  assert.equal(await box.locator('p').textContent(), 'File processing failed');
  assert.equal(await box.locator('pre').textContent(), checked.out);
  assert.equal(await page.locator('.qv-messages').textContent(), checked.out);
  await box.locator('button').click();
});
