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
 * @param {{ setting?: string, platform?: string, arch?: string, extensionPath?: string,
 *           envPath?: string, files: string[], runs: string[], failure?: string }} machine
 *   failure: the error of a run that fails (an error code first: a spawn error with that code)
 */
function probe({ setting = '', platform = 'linux', arch = 'x64', extensionPath = ext,
                 envPath = ['/nowhere', '/usr/local/bin', '/usr/bin'].join(path.delimiter),
                 files, runs, failure = 'exit status 127' }) {
  /** @type {string[]} */
  const ran = [];
  return {
    ran,
    probe: {
      setting,
      extensionPath,
      platform,
      arch,
      envPath,
      isFile: (/** @type {string} */ f) => files.includes(f),
      version: async (/** @type {string} */ f) => {
        ran.push(f);
        if (!runs.includes(f)) {
          const error = new Error(failure);
          if (failure.startsWith('E')) Object.assign(error, { code: failure.split(' ')[0] });
          throw error;
        }
        return 'orvel-lsp 0.1.0\n';
      },
    },
  };
}

// Windows: orvel-lsp.exe, `\` paths and a `;`-separated PATH, in the same order. An orvel-lsp
// without .exe on PATH is not a Windows program.
const winExt = 'C:\\Users\\w\\.vscode\\extensions\\orvel';
const winBundled = `${winExt}\\server\\win32-x64\\bin\\orvel-lsp.exe`;
const win = { platform: 'win32', extensionPath: winExt,
              envPath: 'C:\\Windows\\system32;;C:\\tools\\orvel\\bin;D:\\bin' };
const onWinPath = ['C:\\Windows\\system32\\orvel-lsp', 'C:\\tools\\orvel\\bin\\orvel-lsp.exe',
                   'D:\\bin\\orvel-lsp.exe'];
const winSetting = 'C:\\orvel\\bin\\orvel-lsp.exe';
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
    name: 'a bundled server of another platform or without its loader says so and names the platform',
    machine: { arch: 'arm64', files: [bundled.replace('x64', 'arm64')], runs: [], failure: 'ENOEXEC spawn' },
    command: undefined, ran: [bundled.replace('x64', 'arm64')], noBundled: false,
    tried: [/^bundled server .*linux-arm64.* cannot run on this linux-arm64 machine: exec format error: it is built for another platform$/,
            /^orvel-lsp on PATH: not found$/],
  },
  {
    name: 'a bundled server whose program loader is missing',
    machine: { files: [bundled], runs: [], failure: 'ENOENT spawn' },
    command: undefined, ran: [bundled], noBundled: false,
    tried: [/cannot run on this linux-x64 machine: its program loader is missing$/, /^orvel-lsp on PATH: not found$/],
  },
  {
    name: 'nothing runs: every candidate is reported, each tried once',
    machine: { files: [bundled, '/usr/bin/orvel-lsp'], runs: [] },
    command: undefined, ran: [bundled, '/usr/bin/orvel-lsp'],
    tried: [/^bundled server .*: `--version` failed/, /^orvel-lsp on PATH at \/usr\/bin\/orvel-lsp: `--version` failed/],
  },
  {
    name: 'nothing there at all (the universal extension, with no server inside)',
    machine: { platform: 'darwin', arch: 'arm64', files: [], runs: [] },
    command: undefined, ran: [], noBundled: true,
    tried: [/^bundled server: this extension has none for darwin-arm64$/, /^orvel-lsp on PATH: not found$/],
  },
  {
    name: 'Windows: the setting wins over the bundled orvel-lsp.exe and PATH',
    machine: { ...win, setting: winSetting, files: [winSetting, winBundled, ...onWinPath],
               runs: [winSetting, winBundled, ...onWinPath] },
    command: winSetting, ran: [winSetting],
  },
  {
    name: 'Windows: without a setting the bundled orvel-lsp.exe comes before PATH',
    machine: { ...win, files: [winBundled, ...onWinPath], runs: [winBundled, ...onWinPath] },
    command: winBundled, ran: [winBundled],
  },
  {
    name: 'Windows: a bundled server that does not run falls back to the first orvel-lsp.exe on PATH',
    machine: { ...win, files: [winBundled, ...onWinPath], runs: onWinPath },
    command: onWinPath[1], ran: [winBundled, onWinPath[1]],
  },
  {
    name: 'Windows: the universal extension, with no server inside, takes orvel-lsp.exe from PATH',
    machine: { ...win, files: onWinPath.slice(2), runs: onWinPath },
    command: onWinPath[2], ran: [onWinPath[2]], noBundled: true,
  },
  {
    name: 'Windows: nothing there at all',
    machine: { ...win, arch: 'arm64', files: [winBundled, onWinPath[0]], runs: [] },
    command: undefined, ran: [], noBundled: true,
    tried: [/^bundled server: this extension has none for win32-arm64$/, /^orvel-lsp on PATH: not found$/],
  },
];

for (const c of cases) {
  test(c.name, async () => {
    const { ran, probe: p } = probe(c.machine);
    const found = await findServer(p);
    assert.equal(found.command, c.command);
    assert.deepEqual(ran, c.ran);
    if (found.command !== undefined) assert.equal(found.version, 'orvel-lsp 0.1.0');
    else if (c.noBundled !== undefined) assert.equal(found.noBundled, c.noBundled);
    if (c.tried) {
      assert.equal(found.tried.length, c.tried.length, found.tried.join('\n'));
      c.tried.forEach((re, i) => assert.match(found.tried[i], re));
    }
  });
}
