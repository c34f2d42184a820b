// The exported key carried from one device to another as a person would carry it: selected in
// the shell's key dialog, copied, and pasted into the import field on the second device; with a
// run caught in progress on each device (light on the first, dark on the second), its progress
// bar drawn at its styled height and the window's screenshot not blank.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, utimesSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, Device, FakeService, endScenario, flowSettings } from './flows_support.mjs';
import { decodePng, imageSummary } from './webdriver.mjs';
import { barColour, barHeight, drawnProgressBar } from './drawn_progress_bar.mjs';
import { answerDialog, clipboardText, copyDialogText, findDialogOver, pressInDialog, windowsOf, xdotool }
  from './x11_dialogs.mjs';

const { binary, fakeBinary, fakePorts } = flowSettings();

const appName = 'Orvessa';
const token = 'e2e-token.' + randomBytes(6).toString('hex');
const anHourAgo = new Date(Date.now() - 3600 * 1000);
const slowTransfer = 4000;  // ms the service holds the second transfer of a run

// While the second of three transfers is held, the row shows a third done: the bar is drawn
// 20 pixels high, and the screenshot of the window is not blank.
async function checkRunInProgress(app, verb, scheme) {
  const deadline = Date.now() + 30000;
  let view = await app.view();
  while (!(view.status?.startsWith(verb) && Math.abs(view.progress?.value - 100 / 3) < 1e-9)) {
    assert.ok(Date.now() < deadline, `${scheme}: no second transfer; the page shows ${JSON.stringify(view)}`);
    await sleep(50);
    view = await app.view();
  }
  const bar = await drawnProgressBar(app.driver);
  assert.equal(bar.box.height, barHeight);
  for (const part of ['value', 'track'])
    assert.ok(Math.abs(bar[part].rows - barHeight) < 1, `${scheme}: the ${part} is drawn ${bar[part].rows} rows high`);
  assert.deepEqual(bar.value.colour, barColour);
  const summary = imageSummary(decodePng(await app.driver.screenshot()));
  assert.ok(summary.colours > 20 && summary.dominantShare < 0.98, `${scheme}: blank screenshot ${JSON.stringify(summary)}`);
  if (scheme === 'light') assert.ok(summary.meanLuminance > 180, `light: mean luminance ${summary.meanLuminance}`);
  else assert.ok(summary.meanLuminance < 90, `dark: mean luminance ${summary.meanLuminance}`);
}

describe('the key travels through the clipboard', () => {
  let service;
  let work;
  let deviceA;
  let deviceB;
  let appA;
  let appB;
  const files = {
    'one.txt': Buffer.from('one\n'),
    'two.bin': randomBytes(64 * 1024),
    'three.txt': Buffer.from('three\n'),
  };

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'orvessa-clipboard-'));
    mkdirSync(join(work, 'A'));
    mkdirSync(join(work, 'B'));
    for (const [name, contents] of Object.entries(files)) {
      writeFileSync(join(work, 'A', name), contents);
      utimesSync(join(work, 'A', name), anHourAgo, anHourAgo);
    }
    service = await FakeService.start(fakeBinary, fakePorts, token);
    deviceA = await Device.start('clip-a');
    deviceA.env.GTK_THEME = 'Adwaita';
    deviceB = await Device.start('clip-b');
    deviceB.env.GTK_THEME = 'Adwaita:dark';
  });

  after(async () => {
    await endScenario({ apps: [appA, appB], devices: [deviceA, deviceB], service, work });
  });

  test('the first device syncs up, its run drawn in progress in the light scheme', async () => {
    appA = await App.open(binary, deviceA);
    await appA.setToken(token);
    await appA.chooseFolder(join(work, 'A'));
    await appA.waitForStatus((status) => status === 'Found 3 files', 'the folder listing');
    await service.command(`delay upload 2 ${slowTransfer}`);
    await appA.click('Start Sync');
    await checkRunInProgress(appA, 'Uploading ', 'light');
    await appA.waitForStatus((status) => status === 'Synchronization complete!', 'the end of the run');
    assert.equal((await service.pins()).length, 3);
  });

  let key;
  test('the key dialog carries the application\'s name, and its text and the key alone can be copied', async () => {
    await appA.click('Export Encryption Key');
    const pid = appA.driver.applicationPid();
    const dialog = await findDialogOver(pid, appName);
    assert.equal(xdotool('getwindowname', dialog), appName);
    const whole = await copyDialogText(dialog);
    const match = /^Your encryption key:\n([0-9a-f]{64})\n\n/.exec(whole ?? '');
    assert.ok(match, `copied: ${JSON.stringify(whole)}`);
    // The key alone, for the import field: one word of the text, so the cursor goes to the end of
    // the fourth word and selects back over it, as a double-click on the key does.
    await pressInDialog(dialog, 'ctrl+Home', 'ctrl+Right', 'ctrl+Right', 'ctrl+Right', 'ctrl+Right',
      'ctrl+shift+Left', 'ctrl+c');
    await sleep(200);
    key = clipboardText();
    assert.equal(key, match[1]);
    await answerDialog(pid, appName, dialog, 'Return');
    assert.equal((await appA.view()).status, 'Synchronization complete!');
  });

  test('the second device takes the key pasted from the clipboard and syncs down, its run drawn in the dark scheme', async () => {
    appB = await App.open(binary, deviceB);
    await appB.setToken(token);
    await appB.click('Import Encryption Key');
    const field = await appB.element('//input[@placeholder="Enter your encryption key"]');
    await appB.driver.request('POST', appB.driver.sessionPath(`/element/${field}/click`), {});
    const [window] = windowsOf(appB.driver.applicationPid(), appName);
    xdotool('windowfocus', '--sync', window);
    await sleep(300);
    xdotool('key', 'ctrl+v');
    await sleep(300);
    assert.equal((await appB.view()).keyField, key, 'the pasted key');
    await appB.click('Import Key');
    await appB.waitForStatus((status) => status === 'Encryption key imported successfully', 'the import');

    await appB.chooseFolder(join(work, 'B'));
    await appB.waitForStatus((status) => status === 'Found 0 files', 'the empty folder');
    await service.command(`delay gateway 2 ${slowTransfer}`);
    await appB.click('Start Sync');
    await checkRunInProgress(appB, 'Downloading ', 'dark');
    await appB.waitForStatus((status) => status === 'Synchronization complete!', 'the download run');
    assert.deepEqual(readdirSync(join(work, 'B')).sort(), Object.keys(files).sort());
    for (const [name, contents] of Object.entries(files))
      assert.deepEqual(readFileSync(join(work, 'B', name)), contents, name);
  });
});
