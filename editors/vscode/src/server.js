// Which orvel-lsp to run: the one the user names in orvel.server.path; otherwise the one
// bundled with the extension for this platform; otherwise orvel-lsp on PATH. A candidate counts
// only when `<it> --version` succeeds. A path the user set is never second-guessed: when it does
// not run, nothing else is tried, so the error points at the setting.
'use strict';

const path = require('path');

/**
 * @typedef {object} Probe
 * @property {string} setting      orvel.server.path ('' when unset)
 * @property {string} extensionPath the extension's own folder
 * @property {string} platform     process.platform
 * @property {string} arch         process.arch
 * @property {string} envPath      the PATH to search
 * @property {(file: string) => boolean} isFile   whether an executable file exists there
 * @property {(file: string) => Promise<string>} version  runs `file --version`: its output, or a rejection
 *
 * @typedef {{ command: string, version: string, tried: string[] }} Found
 * @typedef {{ command: undefined, tried: string[] }} NotFound
 */

/** The bundled server's path for a platform, or undefined when none is bundled for it. */
function bundledServer(/** @type {string} */ extensionPath, /** @type {string} */ platform,
                       /** @type {string} */ arch) {
  if (platform !== 'linux' || arch !== 'x64') return undefined;
  return path.join(extensionPath, 'server', 'linux-x64', 'bin', 'orvel-lsp');
}

/** The first executable orvel-lsp in the directories of a PATH value. */
function onPath(/** @type {string} */ envPath, /** @type {(file: string) => boolean} */ isFile) {
  for (const dir of envPath.split(path.delimiter)) {
    if (dir === '') continue;
    const file = path.join(dir, 'orvel-lsp');
    if (isFile(file)) return file;
  }
  return undefined;
}

/**
 * Decides the server. `tried` says, one line per candidate, what was looked at and why it was
 * not taken, for the error shown when nothing runs.
 * @param {Probe} probe
 * @returns {Promise<Found | NotFound>}
 */
async function findServer(probe) {
  /** @type {string[]} */
  const tried = [];
  /** @param {string} what @param {string} file */
  const attempt = async (what, file) => {
    if (!probe.isFile(file)) {
      tried.push(`${what} ${file}: no such executable file`);
      return undefined;
    }
    try {
      const version = (await probe.version(file)).trim();
      return { command: file, version, tried };
    } catch (e) {
      tried.push(`${what} ${file}: \`--version\` failed (${e instanceof Error ? e.message : e})`);
      return undefined;
    }
  };

  const setting = probe.setting.trim();
  if (setting !== '') {
    return (await attempt('orvel.server.path', setting)) ?? { command: undefined, tried };
  }
  const bundled = bundledServer(probe.extensionPath, probe.platform, probe.arch);
  if (bundled === undefined) {
    tried.push(`bundled server: none for ${probe.platform}-${probe.arch}`);
  } else {
    const found = await attempt('bundled server', bundled);
    if (found) return found;
  }
  const fromPath = onPath(probe.envPath, probe.isFile);
  if (fromPath === undefined) {
    tried.push('orvel-lsp on PATH: not found');
  } else {
    const found = await attempt('orvel-lsp on PATH at', fromPath);
    if (found) return found;
  }
  return { command: undefined, tried };
}

module.exports = { findServer, bundledServer };
