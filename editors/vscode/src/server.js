// Which orvel-lsp to run: the one the user names in orvel.server.path; otherwise the one
// bundled with the extension for this platform (each platform's .vsix carries only its own; the
// universal one none); otherwise orvel-lsp on PATH. A candidate counts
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
 * @typedef {{ command: undefined, tried: string[], noBundled: boolean }} NotFound
 *   noBundled: the extension carries no server for this platform
 */

/** The program's name and the path rules of a platform (orvel-lsp.exe, `;` and `\\` on Windows). */
function platformFiles(/** @type {string} */ platform) {
  return platform === 'win32' ? { program: 'orvel-lsp.exe', paths: path.win32 } :
                                { program: 'orvel-lsp', paths: path.posix };
}

/**
 * Where the extension's server for a platform would be: server/<platform>-<arch>/bin/orvel-lsp
 * (orvel-lsp.exe on Windows). The Alpine .vsix files carry the static Linux servers there too.
 */
function bundledServer(/** @type {string} */ extensionPath, /** @type {string} */ platform,
                       /** @type {string} */ arch) {
  const { program, paths } = platformFiles(platform);
  return paths.join(extensionPath, 'server', `${platform}-${arch}`, 'bin', program);
}

/** Why a program that is there could not be started, for the errors the system gives. */
function cannotRun(/** @type {unknown} */ error) {
  const code = error instanceof Error ? /** @type {{ code?: unknown }} */ (error).code : undefined;
  if (code === 'ENOEXEC') return 'exec format error: it is built for another platform';
  if (code === 'ENOENT') return 'its program loader is missing';
  if (code === 'EACCES') return 'permission denied';
  return undefined;
}

/** The first executable orvel-lsp (orvel-lsp.exe on Windows) in the directories of a PATH value. */
function onPath(/** @type {string} */ envPath, /** @type {string} */ platform,
                /** @type {(file: string) => boolean} */ isFile) {
  const { program, paths } = platformFiles(platform);
  for (const dir of envPath.split(paths.delimiter)) {
    if (dir === '') continue;
    const file = paths.join(dir, program);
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
  const platform = `${probe.platform}-${probe.arch}`;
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
      const why = cannotRun(e);
      tried.push(why === undefined ?
                     `${what} ${file}: \`--version\` failed (${e instanceof Error ? e.message : e})` :
                     `${what} ${file} cannot run on this ${platform} machine: ${why}`);
      return undefined;
    }
  };

  const setting = probe.setting.trim();
  if (setting !== '') {
    return (await attempt('orvel.server.path', setting)) ??
        { command: undefined, tried, noBundled: false };
  }
  const bundled = bundledServer(probe.extensionPath, probe.platform, probe.arch);
  const noBundled = !probe.isFile(bundled);
  if (noBundled) {
    tried.push(`bundled server: this extension has none for ${platform}`);
  } else {
    const found = await attempt('bundled server', bundled);
    if (found) return found;
  }
  const fromPath = onPath(probe.envPath, probe.platform, probe.isFile);
  if (fromPath === undefined) {
    tried.push('orvel-lsp on PATH: not found');
  } else {
    const found = await attempt('orvel-lsp on PATH at', fromPath);
    if (found) return found;
  }
  return { command: undefined, tried, noBundled };
}

module.exports = { findServer, bundledServer };
