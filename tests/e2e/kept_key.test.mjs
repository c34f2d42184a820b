// The kept key across restarts with the keyring locked or not running, in the real window against
// the fake pinning service: while the keyring is locked, does not answer or is not running, an
// upload fails with a text asking to start or unlock it and pins nothing, an export says so too,
// and an import fails without changing the kept key; once the keyring is back the kept key is used
// unchanged and the files pinned before open. Setting the token reports success whether or not
// the keyring can remember it. A write to a keyring that stopped answering ends at the bound.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, Device, FakeService, endScenario, flowSettings } from './flows_support.mjs';

const { binary, fakeBinary, fakePorts } = flowSettings();
const unlockBinary = process.env.ORVESSA_KEYRING_UNLOCK;
if (!unlockBinary) throw new Error('ORVESSA_KEYRING_UNLOCK must be set (see CMakeLists.txt)');
const probeBinary = process.env.ORVESSA_CREDENTIAL_PROBE;
if (!probeBinary) throw new Error('ORVESSA_CREDENTIAL_PROBE must be set (see CMakeLists.txt)');

const token = 'e2e-kept-key.' + randomBytes(6).toString('hex');
const lockedText = 'The keyring is locked: unlock it so that the kept encryption key can be used, then sync again';
const importLockedText = 'The keyring is locked: unlock it so that the imported key can be kept, then import it again';
const notRunningText = 'The keyring is not running: start it and unlock it so that the kept encryption key can be used, ' +
  'then sync again';
const silentText = 'The keyring did not answer (no answer within 10 seconds): make sure it runs and is unlocked so ' +
  'that the kept encryption key can be used, then sync again';

// A new folder holding the files (nothing of theirs is pinned yet, so their times play no part).
function folderWith(path, files) {
  mkdirSync(path);
  for (const [name, contents] of Object.entries(files)) writeFileSync(join(path, name), contents);
  return path;
}

// The login keyring's password is one line break, as the device made it.
function unlockKeyring(device) {
  execFileSync(unlockBinary, [], { env: { ...process.env, ...device.env }, input: '\n' });
}

// The first run of a new installation, just opened, with the keyring open: its first upload makes
// the key and keeps it.
async function firstRun(app, folder) {
  await app.setToken(token);
  await app.chooseFolder(folder);
  await app.waitForStatus((status) => status === 'Found 2 files', 'the first folder');
  await app.click('Start Sync');
  await app.waitForStatus((status) => status === 'Synchronization complete!', 'the first run');
}

describe('the kept key with the keyring locked at start', () => {
  let service;
  let work;
  let device;
  let app;
  const originals = {
    'report.txt': Buffer.from('pinned before the restart\n'),
    'scan.bin': randomBytes(64 * 1024),
  };

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'orvessa-kept-key-'));
    service = await FakeService.start(fakeBinary, fakePorts, token);
    device = await Device.start('kept');
  });

  after(async () => {
    await endScenario({ apps: [app], devices: [device], service, work });
  });

  test('the key stays the one kept, and files pinned before the restart open once the keyring is unlocked', async () => {
    // First run, keyring open: the first upload makes the key and keeps it.
    const before = folderWith(join(work, 'before'), originals);
    app = await App.open(binary, device);
    await firstRun(app, before);
    const keptKey = await app.exportedKey();
    const pinnedBefore = await service.pins();
    assert.deepEqual(pinnedBefore.map((pin) => pin.name).sort(), Object.keys(originals).sort());
    await app.quit();

    // Restart with the keyring locked: nothing can be read, so nothing is made or pinned.
    device.lockKeyring();
    app = await App.open(binary, device);
    assert.equal((await app.view()).jwt, '', 'the locked keyring gives no remembered token');
    await app.setToken(token);  // the keyring cannot remember it; the backend holds it all the same
    await app.click('Export Encryption Key');
    await app.waitForStatus((status) => status === `Error: ${lockedText}`, 'the export with the keyring locked');
    await app.importKeyFailing(randomBytes(32).toString('hex'), `Error: ${importLockedText}`);
    const after = folderWith(join(work, 'after'), { 'new.txt': 'made while the keyring was locked\n' });
    await app.chooseFolder(after);
    await app.waitForStatus((status) => status === 'Found 1 files', 'the second folder');
    await app.click('Start Sync');
    await app.waitForStatus((status) => status.startsWith('Error: '), 'the refused run');
    assert.equal((await app.view()).status, `Error: ${lockedText}`);
    assert.equal((await service.pins()).length, pinnedBefore.length, 'nothing was pinned');

    // A keyring that does not answer at all is no better: the run fails within the look-up's bound.
    device.keyring.kill('SIGSTOP');
    try {
      await app.click('Start Sync');
      await app.waitForStatus((status) => status.startsWith('Error: The keyring did not answer'), 'the silent keyring');
      assert.equal((await app.view()).status, `Error: ${silentText}`);
    } finally {
      device.keyring.kill('SIGCONT');
    }
    assert.equal((await service.pins()).length, pinnedBefore.length, 'nothing was pinned');

    // Unlocked while the program runs: the next run takes the kept key and opens the earlier pins.
    unlockKeyring(device);
    await app.click('Start Sync');
    await app.waitForStatus((status) => status === 'Synchronization complete!', 'the run after unlocking');
    assert.equal(await app.exportedKey(), keptKey);
    assert.deepEqual(readdirSync(after).sort(), ['new.txt', ...Object.keys(originals)].sort());
    for (const [name, contents] of Object.entries(originals)) {
      assert.deepEqual(readFileSync(join(after, name)), contents, name);
    }
    assert.ok(app.printed.includes('Loaded the kept encryption key'), app.printed.join('\n'));
    assert.ok(!app.printed.includes('Generated new encryption key'), app.printed.join('\n'));
    await app.quit();

    // And the keyring still keeps that key, not the one whose import failed.
    app = await App.open(binary, device);
    assert.equal(await app.exportedKey(), keptKey);

    // An import with the keyring open is what the next start holds.
    const imported = randomBytes(32).toString('hex');
    await app.importKey(imported);
    await app.quit();
    app = await App.open(binary, device);
    assert.equal(await app.exportedKey(), imported);
  });
});

describe('the kept key with no keyring running at start', () => {
  let service;
  let work;
  let device;
  let app;
  const originals = { 'a.txt': Buffer.from('kept under the first key\n'), 'b.bin': randomBytes(32 * 1024) };

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'orvessa-no-keyring-'));
    service = await FakeService.start(fakeBinary, fakePorts, token);
    device = await Device.start('not-running');
  });

  after(async () => {
    await endScenario({ apps: [app], devices: [device], service, work });
  });

  test('an installation that keeps its key makes no other one while the keyring is not running', async () => {
    const first = folderWith(join(work, 'first'), originals);
    app = await App.open(binary, device);
    await firstRun(app, first);
    const keptKey = await app.exportedKey();
    const pinned = (await service.pins()).length;
    assert.ok(existsSync(join(device.home, '.local', 'state', 'com.kelvarn.app', 'encryption-key-kept')));
    await app.quit();

    // The same bus, with no Secret Service on it.
    await device.stopKeyring();
    const second = folderWith(join(work, 'second'), { 'new.txt': 'made with no keyring running\n' });
    app = await App.open(binary, device);
    await app.setToken(token);
    await app.chooseFolder(second);
    await app.waitForStatus((status) => status === 'Found 1 files', 'the second folder');
    await app.click('Start Sync');
    await app.waitForStatus((status) => status.startsWith('Error: '), 'the refused run');
    assert.equal((await app.view()).status, `Error: ${notRunningText}`);
    assert.equal((await service.pins()).length, pinned, 'nothing was pinned');
    assert.ok(!app.printed.includes('Generated new encryption key'), app.printed.join('\n'));
    await app.quit();

    // The keyring back: the kept key is unchanged and every pin opens.
    await device.startKeyring();
    app = await App.open(binary, device);
    assert.equal(await app.exportedKey(), keptKey);
    await app.setToken(token);
    await app.chooseFolder(second);
    await app.waitForStatus((status) => status === 'Found 1 files', 'the second folder again');
    await app.click('Start Sync');
    await app.waitForStatus((status) => status === 'Synchronization complete!', 'the run with the keyring back');
    assert.deepEqual(readdirSync(second).sort(), ['new.txt', ...Object.keys(originals)].sort());
    for (const [name, contents] of Object.entries(originals)) {
      assert.deepEqual(readFileSync(join(second, name)), contents, name);
    }
    assert.equal(await app.exportedKey(), keptKey);
  });
});

describe('setting the token without a keyring', () => {
  test('reports success although the token will not be remembered', async () => {
    const device = await Device.start('no-store', { secretService: false });
    const app = await App.open(binary, device);
    try {
      await app.setToken(token);
      const view = await app.view();
      assert.equal(view.status, 'JWT set successfully');
      assert.equal(view.jwt, token);
    } finally {
      await app.quit().catch(() => {});
      device.stop();
    }
  });
});

describe('a keyring that stops answering before a write', () => {
  test('the write is given up on at the bound, and the keyring works on once it answers again', async () => {
    const device = await Device.start('frozen-write');
    const probe = () => execFileSync(probeBinary, [], { env: { ...process.env, ...device.env }, encoding: 'utf8' });
    try {
      assert.match(probe(), /^stored /, 'the keyring answers at first');
      device.keyring.kill('SIGSTOP');
      let answer;
      try {
        answer = probe();
      } finally {
        device.keyring.kill('SIGCONT');
      }
      const [, seconds] = answer.match(/^unreachable (\d+\.\d): no answer within 10 seconds\n$/) ?? [];
      assert.ok(seconds !== undefined, answer);
      assert.ok(Number(seconds) >= 9.5 && Number(seconds) < 20, answer);
      assert.match(probe(), /^stored /, 'the keyring answers again');
    } finally {
      device.stop();
    }
  });
});
