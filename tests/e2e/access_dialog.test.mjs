// The access resolver and the plug-ins behind the real command bridge, and the dialog plug-in's
// folder and file choosers driven for real: xdotool finds the GTK dialog under Xvfb, opens its
// location field (Ctrl+L), types the path and presses Return, or presses Escape to cancel.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from './webdriver.mjs';
import { findDialog, xdotool } from './x11_dialogs.mjs';

const binary = process.env.ORVESSA_TEST_BINARY;
if (!binary) throw new Error('ORVESSA_TEST_BINARY must name the orvessa-test executable');
if (!process.env.DISPLAY) throw new Error('run under a display (scripts/desktop-session.sh)');

function focus(windowId) {
  xdotool('windowfocus', '--sync', windowId);
}

async function typeLocation(windowId, path) {
  focus(windowId);
  await sleep(300);  // the chooser's widgets are realised shortly after mapping
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  xdotool('type', '--delay', '20', path);
  await sleep(300);
  xdotool('key', 'Return');
}

describe('plug-in calls through the bridge', () => {
  let driver;
  let folder;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orvessa-dialog-'));
    mkdirSync(join(folder, 'chosen folder'));
    writeFileSync(join(folder, 'chosen file.txt'), 'hello');
    driver = await Driver.start();
    await driver.openApp(binary);
  });

  after(async () => {
    await driver?.quit();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const call = (cmd, args = {}) => driver.invoke(cmd, args);

  test('refuses plug-in commands that no grant allows, naming the command and the window', async () => {
    for (const cmd of ['plugin:shell|execute', 'plugin:shell|spawn', 'plugin:webview|create_webview',
      'plugin:window|set_title', 'plugin:fs|watch', 'plugin:nothing|open']) {
      assert.deepEqual(await call(cmd, {}), { error: `${cmd} not allowed on window 'main'` }, cmd);
    }
  });

  test("lets the program's own commands through without a grant", async () => {
    assert.deepEqual(await call('set_jwt', { jwt: 'a.b.c' }), { value: null });
  });

  test('runs granted plug-in commands and answers their refusals', async () => {
    assert.deepEqual(await call('plugin:fs|read_file', { path: '/etc/hostname' }),
      { error: 'plugin:fs|read_file: path not allowed: /etc/hostname (no file-system scope allows it)' });
    assert.deepEqual(await call('plugin:shell|open', { path: 'file:///etc/hostname' }),
      { error: "plugin:shell|open: only http, https and mailto addresses may be opened, not 'file:///etc/hostname'" });
    assert.deepEqual(await call('plugin:app|orvessa_shell_version'), { value: '0.1.0' });
    assert.deepEqual(await call('plugin:window|title'), { value: 'Orvessa' });
    assert.deepEqual(await call('plugin:menu|new'), { error: 'plugin:menu|new: not implemented by this shell' });
  });

  test('chooses a folder in the real folder picker', async () => {
    const answer = call('plugin:dialog|open', { options: { directory: true, multiple: false } });
    const dialog = await findDialog('Select Folder');
    await typeLocation(dialog, join(folder, 'chosen folder'));
    assert.deepEqual(await answer, { value: join(folder, 'chosen folder') });
  });

  test('answers null when the picker is cancelled', async () => {
    const answer = call('plugin:dialog|open', { options: { directory: true } });
    const dialog = await findDialog('Select Folder');
    focus(dialog);
    await sleep(300);
    xdotool('key', 'Escape');
    assert.deepEqual(await answer, { value: null });
  });

  test('chooses a file with a title of its own', async () => {
    const answer = call('plugin:dialog|open', { options: { title: 'Pick a file' } });
    const dialog = await findDialog('Pick a file');
    await typeLocation(dialog, join(folder, 'chosen file.txt'));
    assert.deepEqual(await answer, { value: join(folder, 'chosen file.txt') });
  });
});
