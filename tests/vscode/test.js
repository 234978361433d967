// Drives VS Code (code-server) in Chromium the way a writer would, and checks what the page
// shows: the Problems panel, the word count in the status bar, hover over a citation, completion
// after "@", F12 to a label and to a bibliography entry, the Outline, an edit that clears a
// warning, a quick fix, renaming a label, fix-all on save, and the error when orvel.server.path
// names a missing file. Every wait has a limit; every step leaves a screenshot. Run by
// tests/vscode/run, which sets the environment (and fix-all on save for Markdown).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const env = (/** @type {string} */ name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (tests/vscode/run sets it)`);
  return value;
};
const url = env('ORVEL_URL');
const project = env('ORVEL_PROJECT');
const shots = env('ORVEL_SCREENSHOTS');
const isMac = false;
const mod = isMac ? 'Meta' : 'Control';

/** @type {import('puppeteer-core').Page} */
let page;
let step = 0;

async function screenshot(/** @type {string} */ name) {
  step += 1;
  const file = path.join(shots, `${String(step).padStart(2, '0')}-${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

/**
 * Polls `probe` in the page until it returns something other than null/undefined/false.
 * @template T
 * @param {string} what  for the error when time runs out
 * @param {() => Promise<T | null | undefined | false>} probe
 * @param {number} ms
 * @returns {Promise<T>}
 */
async function waitFor(what, probe, ms = 20000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await probe();
    } catch (e) {
      last = undefined;
    }
    if (last !== undefined && last !== null && last !== false) return last;
    if (Date.now() > end) {
      await screenshot('timeout').catch(() => undefined);
      throw new Error(`timed out after ${ms / 1000} s waiting for ${what}`);
    }
    await new Promise((r) => setTimeout(r, 250));
  }
}

const sleep = (/** @type {number} */ ms) => new Promise((r) => setTimeout(r, ms));

/** Runs a command from the palette, by (a part of) its title. */
async function command(/** @type {string} */ title) {
  await page.keyboard.press('F1');
  await waitFor('the command palette', () => page.$('.quick-input-widget:not([style*="display: none"]) input'));
  await page.keyboard.type(title, { delay: 5 });
  await waitFor(`"${title}" in the palette`, () => page.evaluate((t) => {
    const row = document.querySelector('.quick-input-list .monaco-list-row.focused');
    return row !== null && (row.getAttribute('aria-label') ?? '').includes(t);
  }, title).then((ok) => ok || null));
  await page.keyboard.press('Enter');
}

/** Moves the cursor of the active editor to a line and column (1-based). */
async function goTo(/** @type {number} */ line, /** @type {number} */ column) {
  await page.keyboard.press('F1');
  await waitFor('the command palette', () => page.$('.quick-input-widget:not([style*="display: none"]) input'));
  await page.keyboard.down(mod);
  await page.keyboard.press('a');
  await page.keyboard.up(mod);
  await page.keyboard.type(`:${line}:${column}`);
  await sleep(300);
  await page.keyboard.press('Enter');
  await waitFor(`the cursor at ${line}:${column}`, () => cursor().then((c) => c.line === line && c.column === column));
}

/** Opens a file of the project from Quick Open and waits until it is the active editor. */
async function openFile(/** @type {string} */ name) {
  await page.keyboard.down(mod);
  await page.keyboard.press('p');
  await page.keyboard.up(mod);
  await waitFor('Quick Open', () => page.$('.quick-input-widget:not([style*="display: none"]) input'));
  await page.keyboard.type(name);
  await waitFor(`${name} in Quick Open`, () => page.evaluate((n) => (
    document.querySelector('.quick-input-list .monaco-list-row.focused')?.getAttribute('aria-label') ?? '').includes(n) || null, name));
  await page.keyboard.press('Enter');
  await waitFor(`${name} in the editor`, () => activeFile().then((f) => f === name || null), 30000);
}

/** The name of the active editor's file, from its tab. */
async function activeFile() {
  return page.evaluate(() => document.querySelector(
      '.editor-group-container.active .tab.active .label-name')?.textContent ?? null);
}

/** Presses a key with Ctrl (Cmd on macOS) held. */
async function withMod(/** @type {import('puppeteer-core').KeyInput} */ key) {
  await page.keyboard.down(mod);
  await page.keyboard.press(key);
  await page.keyboard.up(mod);
}

/**
 * The word count in the status bar ("1,234 words · 5,678 of 80,000"), as numbers, or null.
 * @returns {Promise<{text: string, chapter: number, manuscript: number, target: number | null} | null>}
 */
async function wordCount() {
  const text = await page.evaluate(() => [...document.querySelectorAll('.part.statusbar .statusbar-item')].map(
      (e) => (e.textContent ?? '').trim()).find((t) => / words? \u00b7 /.test(t)) ?? null);
  const m = text === null ? null : /^([\d,]+) words? \u00b7 ([\d,]+)(?: of ([\d,]+))?$/.exec(text);
  const number = (/** @type {string | undefined} */ n) => (n === undefined ? null : Number(n.replace(/,/g, '')));
  return m ? { text: m[0], chapter: Number(number(m[1])), manuscript: Number(number(m[2])), target: number(m[3]) } : null;
}

/** The cursor of the active editor, from the status bar ("Ln 3, Col 7"). */
async function cursor() {
  const text = await page.$eval('#status\\.editor\\.selection', (e) => e.textContent ?? '');
  const m = /Ln (\d+), Col (\d+)/.exec(text);
  if (!m) throw new Error(`no cursor position in the status bar: ${text}`);
  return { line: Number(m[1]), column: Number(m[2]) };
}

/** The text of the active editor's line (the rendered line, its spaces as typed). */
async function lineText(/** @type {number} */ line) {
  return page.evaluate((n) => {
    const editor = document.querySelector('.editor-group-container.active .monaco-editor');
    if (!editor) return null;
    const numbers = [...editor.querySelectorAll('.margin-view-overlays .line-numbers')];
    const number = numbers.find((e) => e.textContent?.trim() === String(n));
    if (!number) return null;
    const top = /** @type {HTMLElement} */ (number.parentElement).style.top;
    const lines = [...editor.querySelectorAll('.view-lines .view-line')];
    const view = lines.find((e) => /** @type {HTMLElement} */ (e).style.top === top);
    return view ? (view.textContent ?? '').replace(/\u00a0/g, ' ') : null;
  }, line);
}

/**
 * The rows of the Problems panel: message, severity, line and column.
 * @returns {Promise<{message: string, severity: string, line: number, column: number}[]>}
 */
async function problems() {
  const rows = await page.$$eval('.markers-panel .monaco-list-row', (elements) => elements.map((e) => ({
    message: e.querySelector('.marker-message-details, .marker-message')?.textContent ?? '',
    icon: e.querySelector('.marker-icon')?.className ?? '',
    position: e.querySelector('.marker-line')?.textContent ?? '',
    text: e.textContent ?? '',
  })));
  return rows.filter((r) => r.position !== '').map((r) => {
    const m = /Ln (\d+), Col (\d+)/.exec(r.position);
    const severity = /\b(error|warning|info)\b/.exec(r.icon);
    return {
      message: r.message.trim(),
      severity: severity ? severity[1] : r.icon,
      line: m ? Number(m[1]) : -1,
      column: m ? Number(m[2]) : -1,
    };
  });
}

async function check(/** @type {boolean} */ ok, /** @type {string} */ what) {
  if (!ok) {
    await screenshot('failed').catch(() => undefined);
    throw new Error(`failed: ${what}`);
  }
  console.log(`ok: ${what}`);
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: env('ORVEL_CHROMIUM'),
    headless: true,
    // Chromium's sandbox cannot run as root.
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--no-first-run',
           '--window-size=1400,900'],
    defaultViewport: { width: 1400, height: 900 },
    protocolTimeout: 60000,
  });
  try {
    page = await browser.newPage();
    page.setDefaultTimeout(30000);
    await page.goto(`${url}/?folder=${encodeURIComponent(project)}`, { waitUntil: 'domcontentloaded', timeout: 60000 });
    await waitFor('the workbench', () => page.$('.monaco-workbench .part.editor'), 90000);
    await waitFor('the Explorer', () => page.$('.explorer-folders-view .monaco-list-row'), 60000);
    await screenshot('workbench');

    // The chapter, opened from Quick Open; orvel's findings in the Problems panel.
    await openFile('01-harbours.md');
    await waitFor('the chapter\'s text', () => lineText(1).then((t) => t?.startsWith('# Harbours') || null));

    await command('Focus on Problems View');
    const expected = [
      { message: 'undefined citation @lind2018', severity: 'warning', line: 4, column: 13 },
      { message: "smart punctuation '“' -> \"\"\"", severity: 'info', line: 5, column: 5 },
      { message: "smart punctuation '”' -> \"\"\"", severity: 'info', line: 5, column: 9 },
      { message: 'undefined cross-reference @sec:scope', severity: 'warning', line: 9, column: 49 },
    ];
    const key = (/** @type {{message: string, line: number, column: number}} */ p) => `${p.line}:${p.column} ${p.message}`;
    // The server starts with the editor: up to a minute for its first diagnostics.
    const rows = await waitFor('orvel\'s findings in the Problems panel', () => problems().then(
        (r) => (r.length >= expected.length ? r : null)), 60000);
    console.log('Problems panel:\n' + rows.map((r) => `  ${r.severity} ${key(r)}`).join('\n'));
    for (const want of expected) {
      const got = rows.find((r) => key(r) === key(want));
      await check(got !== undefined && got.severity === want.severity,
            `Problems row ${want.severity} ${key(want)}`);
    }
    await check(rows.length === expected.length, `${expected.length} rows in the Problems panel`);
    await screenshot('problems');

    // The hint ("multiple sentences on one line"): VS Code keeps hints out of the Problems
    // panel and marks them in the editor, so it is looked for there, on line 5.
    const hintLine = await waitFor('the hint in the editor', () => page.evaluate(() => {
      const editor = document.querySelector('.editor-group-container.active .monaco-editor');
      const hint = editor?.querySelector('.view-overlays .squiggly-hint');
      if (!editor || !hint) return null;
      const top = /** @type {HTMLElement} */ (hint.parentElement).style.top;
      const numbers = [...editor.querySelectorAll('.margin-view-overlays .line-numbers')];
      const number = numbers.find((e) => /** @type {HTMLElement} */ (e.parentElement).style.top === top);
      return number ? Number(number.textContent) : null;
    }));
    await check(hintLine === 5, 'the hint is marked on line 5 of the editor');

    // The word count in the status bar: the chapter's, and the manuscript's (both chapters of
    // the manifest) of its word_target, as orvel-check --stats counts them.
    const words = '36 words \u00b7 55 of 1,000';
    const counted = await waitFor(`"${words}" in the status bar`, () => wordCount().then(
        (c) => (c?.text === words ? c : null))).catch(() => wordCount());
    await check(counted?.text === words, `the status bar shows the word count: ${counted?.text}`);

    // Hover over a citation: its entry, with the title.
    await goTo(3, 22);  // in @sato2019
    await command('Show or Focus Hover');
    const hover = await waitFor('the hover', () => page.evaluate(() => [...document.querySelectorAll('.monaco-hover')].map(
        (e) => e.textContent ?? '').find((t) => t.includes('2019')) ?? null));
    console.log(`hover: ${hover}`);
    await check(hover.includes('Tide Tables of the Southern Ports'), 'hovering @sato2019 shows its title');
    await screenshot('hover');
    await page.keyboard.press('Escape');

    // Completion after "@" and a prefix: citation keys with their titles, labels as
    // cross-references; Enter inserts the first.
    await goTo(10, 1);  // the empty last line
    await page.keyboard.press('Enter');
    await page.keyboard.type('See @s', { delay: 50 });
    const typedLine = 11;
    const items = await waitFor('the completion list', () => page.$$eval(
        '.suggest-widget.visible .monaco-list-row', (e) => e.map((r) => [
          r.querySelector('.label-name')?.textContent ?? '', r.querySelector('.details-label')?.textContent ?? '',
          r.querySelector('.label-description')?.textContent ?? ''].filter((t) => t !== '').join(' | '))).then(
        (r) => (r.length >= 3 ? r : null)), 30000);
    console.log('completion:\n' + items.map((i) => `  ${i}`).join('\n'));
    await check(items.some((i) => i.includes('sato2019') && i.includes('Tide Tables of the Southern Ports')),
          'completion lists the key sato2019 with its title');
    await check(items.some((i) => i.includes('sec:harbours')) && items.some((i) => i.includes('sec:method')),
          'completion lists the labels sec:harbours and sec:method');
    // The extension asks for the extended features, so an entry is also found by a word of its
    // title: berg2020 by "Soundings", after the keys that begin with the prefix.
    const berg = items.findIndex((i) => i.includes('berg2020'));
    await check(berg > items.findIndex((i) => i.includes('sato2019')), 'completion finds berg2020 by its title, after sato2019');
    await check(!items.some((i) => i.includes('hale2021')), 'completion leaves out entries without the prefix');
    await screenshot('completion');
    await page.keyboard.press('Enter');
    await waitFor('the accepted key in the text', () => lineText(typedLine).then((t) => t === 'See @sato2019' || null));
    await check(true, 'accepting the first item inserts @sato2019');
    await page.keyboard.press('Escape');

    // F12 on a cross-reference goes to its label.
    await goTo(9, 12);
    await page.keyboard.press('F12');
    const at = await waitFor('the cursor on the label', () => cursor().then((c) => (c.line === 1 ? c : null)));
    await check(at.line === 1, `F12 on @sec:harbours moves the cursor to its label (Ln ${at.line}, Col ${at.column})`);
    await screenshot('definition');

    // The Outline: orvel's headings (VS Code's own Markdown support adds a second group).
    await command('Focus on Outline View');
    const outline = await waitFor('the Outline', () => page.$$eval(
        '.outline-pane .monaco-list-row', (e) => e.map((r) => r.textContent ?? '')).then(
        (r) => (r.some((t) => t.includes('Method')) ? r : null)), 30000);
    console.log('Outline:\n' + outline.map((t) => `  ${t}`).join('\n'));
    const group = outline.indexOf('Orvel');
    const next = outline.findIndex((t, i) => i > group && t === 'Markdown Language Features');
    const ours = outline.slice(group + 1, next === -1 ? undefined : next);
    await check(group !== -1 && ours.some((t) => t.startsWith('Harbours')) && ours.some((t) => t.startsWith('Method')),
          'the Outline lists the headings Harbours and Method under Orvel');
    await screenshot('outline');

    // Edits that define the missing label and fix the citation: both warnings go away.
    await goTo(typedLine, 14);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.type('## Scope {#sec:scope}', { delay: 20 });
    await page.keyboard.press('Escape');
    await goTo(4, 22);
    for (let i = 0; i < 8; ++i) await page.keyboard.press('Backspace');
    await page.keyboard.type('berg2020', { delay: 20 });
    await page.keyboard.press('Escape');
    await command('Focus on Problems View');
    const after = await waitFor('both warnings gone from the Problems panel', () => problems().then(
        (r) => (!r.some((p) => p.severity === 'warning') ? r : null)), 30000);
    console.log('Problems panel after the edits:\n' + after.map((r) => `  ${r.severity} ${key(r)}`).join('\n'));
    await check(!after.some((p) => p.message.includes('@sec:scope')), 'defining {#sec:scope} removes its warning');
    await check(!after.some((p) => p.message.includes('@lind2018')), 'citing @berg2020 instead removes the warning');
    await check(after.length === 2, 'the two information rows stay');
    await screenshot('edited');

    // The lightbulb's quick fix for the curly opening quote on line 5 replaces it, and only it.
    await goTo(5, 5);
    await withMod('.');
    const fix = 'Replace \'\u201c\' with \'"\'';
    const actions = await waitFor('the quick fixes', () => page.$$eval('.action-widget .monaco-list-row', (e) => e.map(
        (r) => r.textContent ?? '')).then((r) => (r.some((t) => t.includes(fix)) ? r : null)));
    console.log('quick fixes:\n' + actions.map((a) => `  ${a}`).join('\n'));
    await check(actions.some((t) => t.includes('Replace all typographic characters in this chapter')),
          'the quick fixes offer to replace one character or all of them');
    await screenshot('quick-fix');
    const row = await page.evaluateHandle((f) => [...document.querySelectorAll('.action-widget .monaco-list-row')].find(
        (r) => (r.textContent ?? '').includes(f)), fix);
    await /** @type {import('puppeteer-core').ElementHandle<Element>} */ (row).click();
    const fixed = 'The "old\u201d charts disagree. They were drawn by hand.';
    await waitFor('the quote replaced', () => lineText(5).then((t) => t === fixed || null));
    await check(true, `the quick fix makes line 5 ${fixed}`);
    const left = await waitFor('one information row left', () => problems().then((r) => (r.length === 1 ? r : null)));
    await check(left[0].message.includes('\u201d'), 'and the closing quote\'s row stays in the Problems panel');
    await screenshot('quick-fixed');

    // F12 on a citation opens the bibliography at the entry's @type{key, line.
    await goTo(4, 15);  // in @berg2020
    await page.keyboard.press('F12');
    await waitFor('refs.bib in the editor', () => activeFile().then((f) => f === 'refs.bib' || null));
    const entry = await waitFor('the cursor in refs.bib', () => cursor().then((c) => (c.line > 1 ? c : null)));
    await check(entry.line === 6 && (await lineText(6)) === '@article{berg2020,',
          `F12 on @berg2020 opens refs.bib at its entry (Ln ${entry.line}, Col ${entry.column})`);
    await screenshot('bibliography-entry');

    // Renaming a label (F2 on it) renames its cross-reference too.
    await openFile('01-harbours.md');
    await goTo(1, 16);  // in {#sec:harbours}
    await page.keyboard.press('F2');
    // The box shows once the server has answered prepareRename, with the label's name.
    const name = await waitFor('the rename box', () => page.evaluate(() => {
      const input = document.activeElement;
      return input instanceof HTMLInputElement && input.closest('.rename-box') ? input.value || null : null;
    }));
    await check(name === 'sec:harbours', `F2 on the label offers to rename ${name}`);
    await withMod('a');
    await page.keyboard.type('sec:ports');
    await page.keyboard.press('Enter');
    await waitFor('the label and its cross-reference renamed', () => Promise.all([lineText(1), lineText(9)]).then(
        ([label, ref]) => (label === '# Harbours {#sec:ports}' && ref?.startsWith('As in @sec:ports, ')) || null));
    await check(true, 'renaming {#sec:harbours} to sec:ports renames @sec:harbours on line 9');
    await screenshot('renamed');

    // Typing three words adds three to the chapter's count and the manuscript's.
    const before = await waitFor('the word count', wordCount);
    await goTo(13, 1);  // "## Scope {#sec:scope}", the last line
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Three more words', { delay: 20 });
    // The count may show a moment of the typing first: wait for the one of the whole text.
    const threeMore = (/** @type {{chapter: number, manuscript: number} | null} */ c) => c !== null &&
        c.chapter === before.chapter + 3 && c.manuscript === before.manuscript + 3;
    const typed = await waitFor('the word count three words up', () => wordCount().then(
        (c) => (threeMore(c) ? c : null))).catch(() => wordCount());
    await check(threeMore(typed), `typing three words changes the word count from "${before.text}" to "${typed?.text}"`);
    await screenshot('word-count');

    // Fix-all on save (editor.codeActionsOnSave with source.fixAll.orvel, in the user settings):
    // saving the second chapter writes it without its typographic characters.
    await openFile('02-soundings.md');
    // Its word count once the server has it.
    await waitFor('the second chapter\'s word count', () => wordCount().then((c) => c?.chapter === 19 || null));
    await withMod('s');
    const second = path.join(project, 'chapters', '02-soundings.md');
    const clean = '# Soundings {#sec:soundings}\n\n' +
        'The pilots\' "deep" channel -- charted in @hale2021 -- is dredged each spring.\n' +
        'The soundings were taken at low water...\n';
    await waitFor('the fixed chapter on disk', async () => fs.readFileSync(second, 'utf8') === clean, 30000);
    await check((await lineText(3)) === 'The pilots\' "deep" channel -- charted in @hale2021 -- is dredged each spring.',
          'saving the second chapter replaces its typographic characters, in the editor and on disk');
    await screenshot('fixed-on-save');

    // Show Server Output: the server that runs is the one in the .vsix.
    await command('Orvel: Show Server Output');
    await waitFor('the bundled server in the Orvel output', () => page.evaluate(() => {
      const text = document.querySelector('.part.panel .monaco-editor .view-lines')?.textContent ?? '';
      return text.includes('server/linux-x64/bin/orvel-lsp') || null;
    }));
    await check(true, 'Orvel: Show Server Output shows the bundled server starting');
    await screenshot('output');

    // orvel.server.path naming a missing file, set in the Settings editor: the error
    // notification names the setting.
    await command('Preferences: Open Settings (UI)');
    await waitFor('the Settings editor', () => page.$('.settings-editor .settings-header'));
    await sleep(500);
    await page.keyboard.type('orvel.server.path');
    // A path on the machine that runs the server: code-server's "Remote" settings.
    const remote = await waitFor('the Remote settings tab', () => page.evaluateHandle(() => [
      ...document.querySelectorAll('.settings-editor .settings-tabs-widget .action-label')].find(
        (e) => (e.textContent ?? '').startsWith('Remote')) ?? null).then((h) => h.asElement()));
    await /** @type {import('puppeteer-core').ElementHandle<Element>} */ (remote).click();
    const field = await waitFor('the orvel.server.path field', () => page.evaluateHandle(() => {
      const items = [...document.querySelectorAll('.settings-editor .setting-item-contents')];
      const item = items.find((e) => (e.querySelector('.setting-item-label')?.textContent ?? '').includes('Path'));
      return item?.querySelector('input') ?? null;
    }).then((h) => h.asElement()));
    await /** @type {import('puppeteer-core').ElementHandle<Element>} */ (field).click();
    await page.keyboard.type(path.join(project, 'no-such-orvel-lsp'));
    await page.keyboard.press('Tab');
    const toast = await waitFor('the error notification', () => page.evaluate(() => {
      const toasts = [...document.querySelectorAll('.notification-toast')];
      const message = (/** @type {Element} */ t) => t.querySelector('.notification-list-item-message')?.textContent ?? '';
      const hit = toasts.find((t) => message(t).includes('orvel.server.path'));
      return hit ? { text: message(hit), buttons: [...hit.querySelectorAll('.monaco-button')].map((b) => b.textContent ?? '') } : null;
    }), 30000);
    console.log(`notification: ${toast.text}`);
    await check(toast.text.includes('no-such-orvel-lsp') && toast.buttons.includes('Open Setting'),
          'a missing orvel.server.path gives one error naming the setting, with "Open Setting"');
    await screenshot('missing-server');
    await sleep(2000);
    const count = await page.$$eval('.notification-toast .notification-list-item-message',
        (t) => t.filter((e) => (e.textContent ?? '').includes('orvel.server.path')).length);
    await check(count === 1, 'and it is shown once, not retried');
  } finally {
    await browser.close();
  }
}

main().then(() => {
  console.log('vscode-test: passed');
}, async (e) => {
  console.error(`vscode-test: ${e instanceof Error ? e.message : e}`);
  process.exitCode = 1;
});
