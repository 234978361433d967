// The Orvel extension: finds orvel-lsp, starts it over stdio for Markdown files (and Quarto's and
// R Markdown's, which are Markdown chapters too), and offers
// "Orvel: Restart Server" and "Orvel: Show Server Output"; asks for the server's extended
// features unless orvel.extended is false, and shows the word count in the status bar.
'use strict';

const fs = require('fs');
const { execFile } = require('child_process');
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
const { findServer } = require('./server');

// The languages the server reads: Markdown, and Quarto's .qmd and R Markdown's .Rmd as the
// Quarto and R extensions name them.
const languages = ['markdown', 'quarto', 'rmd'];

/** @type {LanguageClient | undefined} */
let client;
// Starts, restarts and stops run one after another on this chain, so a restart asked for while
// another is still finding its server cannot start a second one.
/** @type {Promise<void>} */
let queue = Promise.resolve();
/** @type {vscode.OutputChannel} */
let output;
/** @type {vscode.StatusBarItem} */
let words;
/** @type {NodeJS.Timeout | undefined} */
let wordsTimer;
// Numbers the word count updates: an answer that arrives after a later update began is dropped.
let wordsUpdate = 0;

/** @param {string} file */
function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

/** @param {string} file @returns {Promise<string>} */
function version(file) {
  return new Promise((resolve, reject) => {
    execFile(file, ['--version'], { timeout: 10000 }, (error, stdout) => {
      if (error) reject(error);
      else resolve(stdout);
    });
  });
}

/** @param {vscode.ExtensionContext} context */
async function start(context) {
  const found = await findServer({
    setting: vscode.workspace.getConfiguration('orvel').get('server.path', ''),
    extensionPath: context.extensionPath,
    platform: process.platform,
    arch: process.arch,
    envPath: process.env.PATH ?? '',
    isFile: isExecutable,
    version,
  });
  if (found.command === undefined) {
    output.appendLine('No orvel-lsp could be started. Tried:');
    for (const line of found.tried) output.appendLine(`  ${line}`);
    const nowhere = found.noBundled && found.tried.includes('orvel-lsp on PATH: not found');
    const message = nowhere ?
        `Orvel: this extension has no bundled server for this platform ` +
            `(${process.platform}-${process.arch}), and there is no orvel-lsp on PATH. ` +
            'Set orvel.server.path to an orvel-lsp program: take bin/orvel-lsp from the orvel ' +
            'release tarball for your platform (orvel-<version>-linux-<arch>.tar.gz), or build ' +
            'it from the orvel sources with CMake (see their README).' :
        `Orvel: no language server could be started. Tried: ${found.tried.join('; ')}. ` +
            'Set orvel.server.path to the orvel-lsp program.';
    // Not awaited: activation does not wait for the writer to answer the notification.
    const open = 'Open Setting';
    void vscode.window.showErrorMessage(message, open)
        .then((choice) => {
          if (choice === open) {
            void vscode.commands.executeCommand('workbench.action.openSettings',
                                                'orvel.server.path');
          }
        });
    return;
  }
  output.appendLine(`Starting ${found.command} (${found.version})`);
  // The client reads orvel.trace.server itself (the setting named after its id).
  client = new LanguageClient(
      'orvel', 'Orvel', { command: found.command, transport: TransportKind.stdio },
      {
        documentSelector: languages.flatMap(
            (language) => [{ scheme: 'file', language }, { scheme: 'untitled', language }]),
        outputChannel: output,
        initializationOptions: { extended: extendedWanted() },
      });
  try {
    await client.start();
    scheduleWordCount(0);
  } catch (e) {
    void vscode.window.showErrorMessage(
        `Orvel: ${found.command} did not start: ${e instanceof Error ? e.message : e}`);
  }
}

function extendedWanted() {
  return vscode.workspace.getConfiguration('orvel').get('extended') !== false;
}

/** @param {number} n */
function grouped(n) {
  return n.toLocaleString('en-US');
}

// The word count of the active chapter and of the manuscript, asked for a moment after the
// writer stops typing; hidden outside the server's languages and without the extended features.
async function updateWordCount() {
  const update = ++wordsUpdate;
  const editor = vscode.window.activeTextEditor;
  const running = client;
  if (!editor || !languages.includes(editor.document.languageId) || !running ||
      !extendedWanted()) {
    words.hide();
    return;
  }
  try {
    /** @type {{chapter: number, manuscript: number, target: number | null} | null} */
    const count = await running.sendRequest('orvel/wordCount', {
      textDocument: { uri: editor.document.uri.toString() },
    });
    if (update !== wordsUpdate) return;
    if (!count) {
      words.hide();
      return;
    }
    const target = count.target === null ? '' : ` of ${grouped(count.target)}`;
    const unit = count.chapter === 1 ? 'word' : 'words';
    words.text = `${grouped(count.chapter)} ${unit} \u00b7 ${grouped(count.manuscript)}${target}`;
    words.tooltip = 'Words in this chapter \u00b7 in the manuscript (of its target)';
    words.show();
  } catch {
    if (update === wordsUpdate) words.hide();
  }
}

/** @param {number} delay */
function scheduleWordCount(delay = 400) {
  if (wordsTimer) clearTimeout(wordsTimer);
  wordsTimer = setTimeout(() => void updateWordCount(), delay);
}

async function stop() {
  const running = client;
  client = undefined;
  if (running) await running.stop().catch(() => undefined);
}

/**
 * Queues `step` after every step asked for before it; a step that fails is written to the
 * output and does not stop the ones after it.
 * @param {() => Promise<void>} step
 */
function enqueue(step) {
  queue = queue.then(step).catch((e) => {
    output.appendLine(`Orvel: ${e instanceof Error ? e.message : e}`);
  });
  return queue;
}

/** @param {vscode.ExtensionContext} context */
function restart(context) {
  return enqueue(async () => {
    await stop();
    await start(context);
  });
}

/** @param {vscode.ExtensionContext} context */
async function activate(context) {
  output = vscode.window.createOutputChannel('Orvel');
  words = vscode.window.createStatusBarItem(vscode.StatusBarAlignment.Right, 100);
  words.command = 'orvel.showServerOutput';
  context.subscriptions.push(
      output,
      words,
      vscode.window.onDidChangeActiveTextEditor(() => scheduleWordCount(0)),
      vscode.workspace.onDidChangeTextDocument((event) => {
        if (event.document === vscode.window.activeTextEditor?.document) scheduleWordCount();
      }),
      vscode.commands.registerCommand('orvel.restartServer', () => restart(context)),
      vscode.commands.registerCommand('orvel.showServerOutput', () => output.show(true)),
      vscode.workspace.onDidChangeConfiguration((event) => {
        if (event.affectsConfiguration('orvel.server.path') ||
            event.affectsConfiguration('orvel.extended')) {
          return restart(context);
        }
        return undefined;
      }));
  await enqueue(() => start(context));
}

function deactivate() {
  return enqueue(stop);
}

module.exports = { activate, deactivate };
