// The Population chart's day axis: ticks on round figures whose labels all
// differ, over spans from the first hour of a world to weeks.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { pageDir } = require('./helpers.cjs');

require(path.join(pageDir, 'page.js'));
const { dayTicks } = globalThis.Quenvale;

const hour = 1 / 24;
const spans = [
  ['a world\'s first sample alone', 0, hour],
  ['half an hour in', 30 / 1440, 60 / 1440],
  ['ticks at 0.025 and 0.03', 0.025, 0.03],
  ['a few minutes late in a day', 3.5, 3.52],
  ['a minute and a half', 10, 10 + 1.5 / 1440],
  ['two days', 0, 2],
  ['across a day\'s turn', 0.9, 1.1],
  ['a week', 0, 7],
  ['weeks, later', 12.3, 61.7],
];

test('the day axis has round ticks with labels that all differ', () => {
  for (const [name, first, last] of spans) {
    const axis = dayTicks(first, last);
    const labels = axis.ticks.map((t) => t.label);
    const figure = axis.step / 10 ** Math.floor(Math.log10(axis.step) + 1e-9);
    assert.ok([1, 2, 5].some((m) => Math.abs(figure - m) < 1e-6), `${name}: step ${axis.step}`);
    assert.equal(new Set(labels).size, labels.length, `${name}: ${labels.join(', ')}`);
    // The span widened to the ticks on either side of it, and no further.
    assert.ok(axis.first <= first && first < axis.first + axis.step, `${name}: from ${axis.first}`);
    assert.ok(axis.last >= last && last > axis.last - axis.step, `${name}: to ${axis.last}`);
    const intervals = axis.ticks.length - 1;
    assert.ok(intervals >= 2 && intervals <= 7, `${name}: ${intervals} intervals`);
    for (let k = 0; k < axis.ticks.length; ++k) {
      const t = axis.ticks[k];
      assert.ok(Math.abs(t.day - (axis.first + k * axis.step)) < axis.step * 1e-6, `${name}: ${t.day}`);
      // A label is its tick's day, written with no figure lost.
      assert.ok(Math.abs(Number(t.label) - t.day) < axis.step * 1e-6, `${name}: ${t.label} for ${t.day}`);
    }
  }
});
