// The order in which the extension picks its server, and what it reports when none runs.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { findServer } = require('../src/server');

const ext = '/ext';
const bundled = path.join(ext, 'server', 'linux-x64', 'bin', 'orvel-lsp');

/**
 * A machine where `files` exist and `--version` succeeds for those in `runs`.
 * @param {{ setting?: string, platform?: string, files: string[], runs: string[] }} machine
 */
function probe({ setting = '', platform = 'linux', files, runs }) {
  /** @type {string[]} */
  const ran = [];
  return {
    ran,
    probe: {
      setting,
      extensionPath: ext,
      platform,
      arch: 'x64',
      envPath: ['/nowhere', '/usr/local/bin', '/usr/bin'].join(path.delimiter),
      isFile: (/** @type {string} */ f) => files.includes(f),
      version: async (/** @type {string} */ f) => {
        ran.push(f);
        if (!runs.includes(f)) throw new Error('exit status 127');
        return 'orvel-lsp 0.1.0\n';
      },
    },
  };
}

const cases = [
  {
    name: 'the setting wins over the bundled server and PATH',
    machine: { setting: '/opt/orvel-lsp', files: ['/opt/orvel-lsp', bundled, '/usr/bin/orvel-lsp'],
               runs: ['/opt/orvel-lsp', bundled, '/usr/bin/orvel-lsp'] },
    command: '/opt/orvel-lsp', ran: ['/opt/orvel-lsp'],
  },
  {
    name: 'a setting that does not run is not replaced by another server',
    machine: { setting: '/opt/orvel-lsp', files: ['/opt/orvel-lsp', bundled], runs: [bundled] },
    command: undefined, ran: ['/opt/orvel-lsp'],
    tried: [/^orvel\.server\.path \/opt\/orvel-lsp: `--version` failed \(exit status 127\)$/],
  },
  {
    name: 'a missing file named by the setting',
    machine: { setting: ' /missing ', files: [bundled], runs: [bundled] },
    command: undefined, ran: [], tried: [/^orvel\.server\.path \/missing: no such executable file$/],
  },
  {
    name: 'without a setting the bundled server comes before PATH',
    machine: { files: [bundled, '/usr/bin/orvel-lsp'], runs: [bundled, '/usr/bin/orvel-lsp'] },
    command: bundled, ran: [bundled],
  },
  {
    name: 'a bundled server that does not run falls back to the first orvel-lsp on PATH',
    machine: { files: [bundled, '/usr/local/bin/orvel-lsp', '/usr/bin/orvel-lsp'],
               runs: ['/usr/local/bin/orvel-lsp', '/usr/bin/orvel-lsp'] },
    command: '/usr/local/bin/orvel-lsp', ran: [bundled, '/usr/local/bin/orvel-lsp'],
  },
  {
    name: 'no server for this platform in the extension',
    machine: { platform: 'darwin', files: [bundled, '/usr/bin/orvel-lsp'], runs: [bundled, '/usr/bin/orvel-lsp'] },
    command: '/usr/bin/orvel-lsp', ran: ['/usr/bin/orvel-lsp'],
  },
  {
    name: 'nothing runs: every candidate is reported, each tried once',
    machine: { files: [bundled, '/usr/bin/orvel-lsp'], runs: [] },
    command: undefined, ran: [bundled, '/usr/bin/orvel-lsp'],
    tried: [/^bundled server .*: `--version` failed/, /^orvel-lsp on PATH at \/usr\/bin\/orvel-lsp: `--version` failed/],
  },
  {
    name: 'nothing there at all',
    machine: { files: [], runs: [] },
    command: undefined, ran: [],
    tried: [/^bundled server .*: no such executable file$/, /^orvel-lsp on PATH: not found$/],
  },
];

for (const c of cases) {
  test(c.name, async () => {
    const { ran, probe: p } = probe(c.machine);
    const found = await findServer(p);
    assert.equal(found.command, c.command);
    assert.deepEqual(ran, c.ran);
    if (found.command !== undefined) assert.equal(found.version, 'orvel-lsp 0.1.0');
    if (c.tried) {
      assert.equal(found.tried.length, c.tried.length, found.tried.join('\n'));
      c.tried.forEach((re, i) => assert.match(found.tried[i], re));
    }
  });
}
