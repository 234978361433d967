// The Orvel extension: finds orvel-lsp, starts it over stdio for Markdown files, and offers
// "Orvel: Restart Server" and "Orvel: Show Server Output"; asks for the server's extended
// features unless orvel.extended is false, and shows the word count in the status bar.
'use strict';

const fs = require('fs');
const { execFile } = require('child_process');
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
const { findServer } = require('./server');

/** @type {LanguageClient | undefined} */
let client;
/** @type {vscode.OutputChannel} */
let output;
/** @type {vscode.StatusBarItem} */
let words;
/** @type {NodeJS.Timeout | undefined} */
let wordsTimer;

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
    // Not awaited: activation does not wait for the writer to answer the notification.
    const open = 'Open Setting';
    void vscode.window
        .showErrorMessage(
            `Orvel: no language server could be started. Tried: ${found.tried.join('; ')}. ` +
                'Set orvel.server.path to the orvel-lsp program.',
            open)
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
        documentSelector: [
          { scheme: 'file', language: 'markdown' },
          { scheme: 'untitled', language: 'markdown' },
        ],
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

// The word count of the active Markdown file and of the manuscript, asked for a moment after
// the writer stops typing; hidden outside Markdown files and without the extended features.
async function updateWordCount() {
  const editor = vscode.window.activeTextEditor;
  const running = client;
  if (!editor || editor.document.languageId !== 'markdown' || !running || !extendedWanted()) {
    words.hide();
    return;
  }
  try {
    /** @type {{chapter: number, manuscript: number, target: number | null} | null} */
    const count = await running.sendRequest('orvel/wordCount', {
      textDocument: { uri: editor.document.uri.toString() },
    });
    if (!count) {
      words.hide();
      return;
    }
    const target = count.target === null ? '' : ` of ${grouped(count.target)}`;
    words.text = `${grouped(count.chapter)} words \u00b7 ${grouped(count.manuscript)}${target}`;
    words.tooltip = 'Words in this chapter \u00b7 in the manuscript (of its target)';
    words.show();
  } catch {
    words.hide();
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
      vscode.commands.registerCommand('orvel.restartServer', async () => {
        await stop();
        await start(context);
      }),
      vscode.commands.registerCommand('orvel.showServerOutput', () => output.show(true)),
      vscode.workspace.onDidChangeConfiguration(async (event) => {
        if (event.affectsConfiguration('orvel.server.path') ||
            event.affectsConfiguration('orvel.extended')) {
          await stop();
          await start(context);
        }
      }));
  await start(context);
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate };
