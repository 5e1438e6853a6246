// What the web tests share: the native tool to compare with, a scratch
// folder, and the page's module loaded under node from its own bytes.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const cliPath = process.env.QV_CLI;
const pageDir = process.env.QV_WEB;

function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'quenvale-web-'));
}

// Runs quenvale-cli; its standard output, or the error with its output.
function cli(args, options = {}) {
  return execFileSync(cliPath, args, { encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'], ...options });
}

function cliStatus(args, options = {}) {
  try {
    return { status: 0, out: cli(args, options) };
  } catch (e) {
    return { status: e.status, out: e.stdout, err: e.stderr };
  }
}

// The module, handed its bytes: its loader would fetch a path under node.
async function loadModule() {
  const factory = require(path.join(pageDir, 'quenvale.js'));
  return factory({ wasmBinary: fs.readFileSync(path.join(pageDir, 'quenvale.wasm')) });
}

// The first byte where two buffers differ, or -1.
function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

module.exports = { cli, cliStatus, cliPath, pageDir, scratch, loadModule, firstDifference };
