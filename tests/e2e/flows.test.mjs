// The page's flows in the real window against the fake pinning service, as a person would use
// them: set a token (a wrong one first), choose folders in the real folder picker, sync up, sync
// again until nothing moves, see an upload refused mid-run, export the key, fail and succeed at
// importing one, restart and find the token and the key again, and sync down on a second device
// that imports the key; a folder whose path is not UTF-8 is refused with an error and the program
// goes on. Every step clicks and types in the page; files are compared byte for byte.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, utimesSync, rmSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, Device, FakeService, endScenario, flowSettings } from './flows_support.mjs';

const { binary, fakeBinary, fakePorts } = flowSettings();

const token = 'e2e-token.' + randomBytes(6).toString('hex');
const invalidCredentials = '{"error":{"reason":"INVALID_CREDENTIALS","details":"Invalid/expired credentials"}}';
const lockedText = 'The keyring is locked: unlock it so that the kept encryption key can be used, then sync again';
const keyNotice = 'Please keep this key safe and secure. You can import it on another device to synchronize files.';
const anHourAgo = new Date(Date.now() - 3600 * 1000);

function writeFiles(folder, files) {
  for (const [name, contents] of Object.entries(files)) {
    writeFileSync(join(folder, name), contents);
    utimesSync(join(folder, name), anHourAgo, anHourAgo);
  }
}

function namesOf(pins) {
  return pins.map((pin) => pin.name).sort();
}

describe('the page flows against the pinning service', () => {
  let service;
  let work;
  let deviceA;
  let app;
  let folderA;
  let exportedKey;
  const originals = {
    'notes.txt': Buffer.from('first line\nsecond line\n'),
    'photo.bin': randomBytes(300 * 1024),
    'empty.txt': Buffer.alloc(0),
  };

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'orvessa-flows-'));
    folderA = join(work, 'device A folder');
    mkdirSync(folderA);
    mkdirSync(join(folderA, 'nested'));
    writeFiles(folderA, originals);
    service = await FakeService.start(fakeBinary, fakePorts, token);
    deviceA = await Device.start('a');
    app = await App.open(binary, deviceA);
  });

  after(async () => {
    await endScenario({ apps: [app], devices: [deviceA], service, work });
  });

  test('a wrong token is accepted, and the service refusal shows after "Error: " at the next sync', async () => {
    const start = await app.view();
    assert.deepEqual(start, {
      folder: null, status: null, progress: null, jwt: '', importOpen: false, keyField: null,
    });

    await app.type('Pinata JWT', 'wrong-token');
    await app.click('Set JWT');
    await app.waitForStatus((status) => status === 'JWT set successfully', 'the token to be set');

    await app.click('Start Sync');
    await app.waitForStatus((status) => status === 'No folder selected', 'the missing folder');
    assert.deepEqual(await service.pins(), []);

    await app.chooseFolder(folderA);
    const chosen = await app.waitForStatus((status) => status === 'Found 3 files', 'the folder listing');
    assert.equal(chosen.folder, `Selected Folder: ${folderA}`);

    await app.click('Start Sync');
    const refused = await app.waitForStatus((status) => status.startsWith('Error: '), 'the refusal');
    assert.equal(refused.status, `Error: Failed to fetch from Pinata: ${invalidCredentials}`);
    assert.equal(refused.progress, null);
  });

  test('syncs the folder up one file at a time with progress and status along the way', async () => {
    await app.type('Pinata JWT', token);
    await app.click('Set JWT');
    await app.waitForStatus((status) => status === 'JWT set successfully', 'the token to be set');

    await app.record();
    await app.click('Start Sync');
    const done = await app.waitForStatus((status) => status === 'Synchronization complete!', 'the end of the run');
    assert.equal(done.progress, null, 'the progress row goes at a successful end');

    const seen = await app.recorded();
    const transfers = seen.filter((entry) => entry.status?.startsWith('Uploading '));
    assert.equal(transfers.length, 3, JSON.stringify(seen));
    const uploaded = transfers.map((entry) => entry.file.replace('Current file: ', ''));
    assert.deepEqual([...uploaded].sort(), Object.keys(originals).sort());
    for (const [i, entry] of transfers.entries()) {
      assert.equal(entry.status, `Uploading ${uploaded[i]}...`);
      assert.ok(Math.abs(entry.progress - (i * 100) / 3) < 1e-9, `progress ${entry.progress} before upload ${i + 1}`);
    }
    assert.equal(seen[1].status, 'Fetching file list from Pinata...');
    assert.equal(seen.at(-1).status, 'Synchronization complete!');

    const pins = await service.pins();
    assert.deepEqual(namesOf(pins), Object.keys(originals).sort());
    for (const pin of pins) {
      // Ciphertext only: nonce and tag around contents of the same size.
      assert.equal(pin.size, originals[pin.name].length + 28, pin.name);
    }
  });

  test('the next runs move nothing: each pin keeps its file\'s time', async () => {
    // The pins are newer than the files (written an hour ago), but each carries its file's own
    // time, so the run after the upload finds everything in step and leaves the files alone.
    await app.record();
    await app.click('Start Sync');
    await app.waitForStatus((status) => status === 'Synchronization complete!', 'the second run');
    const second = await app.recorded();
    assert.deepEqual(second.filter((entry) => entry.file !== null), [], JSON.stringify(second));
    for (const [name, contents] of Object.entries(originals)) {
      assert.deepEqual(readFileSync(join(folderA, name)), contents, name);
    }

    await app.record();
    await app.click('Start Sync');
    await app.waitForStatus((status) => status === 'Synchronization complete!', 'the third run');
    const third = await app.recorded();
    assert.deepEqual(third.filter((entry) => entry.file !== null), [], JSON.stringify(third));
    assert.equal((await service.pins()).length, 3);
  });

  test('exports the key in the alert', async () => {
    await app.click('Export Encryption Key');
    const text = await app.alertText();
    const match = /^Your encryption key:\n([0-9a-f]{64})\n\n(.*)$/s.exec(text);
    assert.ok(match, text);
    assert.equal(match[2], keyNotice);
    exportedKey = match[1];
    await app.acceptAlert();
    assert.equal((await app.view()).status, 'Synchronization complete!', 'the status does not change');
    assert.ok(!app.printed.some((line) => line.includes(exportedKey)), 'the key is never printed');
  });

  test('a refused upload stops the run with the file still shown', async () => {
    // Files added after the folder was chosen: the run lists the folder afresh and sees them.
    writeFiles(folderA, { 'late-1.txt': 'one', 'late-2.txt': 'two', 'late-3.txt': 'three' });
    await service.command('reject-upload 2 507 {"error":"Pin quota exceeded"}');
    await app.record();
    await app.click('Start Sync');
    const failed = await app.waitForStatus((status) => status.startsWith('Error: '), 'the refused upload');
    assert.equal(failed.status, 'Error: Failed to upload to Pinata: {"error":"Pin quota exceeded"}');

    const seen = await app.recorded();
    const uploads = seen.filter((entry) => entry.status?.startsWith('Uploading ')).map((entry) => entry.file);
    assert.equal(uploads.length, 2, JSON.stringify(seen));
    const { value, ...row } = failed.progress;
    assert.deepEqual(row, { status: failed.status, max: '100', file: uploads[1] });
    assert.ok(Math.abs(value - 100 / 3) < 1e-9, `the progress stays at one of three: ${value}`);
    const pinned = namesOf(await service.pins());
    assert.equal(pinned.length, 4, 'the first upload stands, the third is not tried');
    assert.ok(pinned.includes(uploads[0].replace('Current file: ', '')));
  });

  test('key import errors keep the panel open with the typed text', async () => {
    await app.click('Import Encryption Key');
    await app.click('Import Key');
    let view = await app.waitForStatus((status) => status === 'Encryption key is required', 'the empty key');
    assert.equal(view.importOpen, true);

    const cases = [
      ['abc', 'Error: Invalid key: Odd number of digits'],
      ['zz00', "Error: Invalid key: Invalid character 'z' at position 0"],
    ];
    for (const [typed, expected] of cases) {
      await app.type('Enter your encryption key', typed);
      await app.click('Import Key');
      view = await app.waitForStatus((status) => status === expected, expected);
      assert.equal(view.importOpen, true);
      assert.equal(view.keyField, typed);
    }
    await app.click('Cancel');
    assert.equal((await app.view()).importOpen, false);
  });

  test('after a restart the token is filled in and the key is still held', async () => {
    await app.quit();
    app = await App.open(binary, deviceA);
    const view = await app.view();
    assert.equal(view.jwt, token);
    assert.equal(view.status, null);

    await app.click('Export Encryption Key');
    const text = await app.alertText();
    await app.acceptAlert();
    assert.ok(text.includes(`\n${exportedKey}\n`), 'the key made before the restart is held again');
  });

  test('with the keyring locked the page starts empty and says nothing alarming', async () => {
    await app.quit();
    deviceA.lockKeyring();
    app = await App.open(binary, deviceA);
    assert.deepEqual(await app.view(), {
      folder: null, status: null, progress: null, jwt: '', importOpen: false, keyField: null,
    });
    assert.deepEqual(app.printed.filter((line) => /credential|kept/i.test(line)), []);
    // A key is kept, so the export says why it cannot show it rather than that there is none.
    await app.click('Export Encryption Key');
    await app.waitForStatus((status) => status === `Error: ${lockedText}`, 'the export with the keyring locked');
  });

  test('a second device imports the key and syncs down into an empty folder, byte for byte', async () => {
    const deviceB = await Device.start('b');
    const folderB = join(work, 'device B folder');
    mkdirSync(folderB);
    const second = await App.open(binary, deviceB);
    try {
      assert.equal((await second.view()).jwt, '', 'nothing is remembered on a new device');
      await second.type('Pinata JWT', token);
      await second.click('Set JWT');
      await second.waitForStatus((status) => status === 'JWT set successfully', 'the token to be set');

      await second.click('Import Encryption Key');
      await second.type('Enter your encryption key', exportedKey.toUpperCase());
      await second.click('Import Key');
      const imported = await second.waitForStatus((s) => s === 'Encryption key imported successfully', 'the import');
      assert.equal(imported.importOpen, false);

      await second.chooseFolder(folderB);
      await second.waitForStatus((status) => status === 'Found 0 files', 'the empty folder');
      await second.click('Start Sync');
      await second.waitForStatus((status) => status === 'Synchronization complete!', 'the download run');

      const expected = { ...originals };
      const pinnedLate = (await service.pins()).map((pin) => pin.name).filter((name) => name.startsWith('late-'));
      for (const name of pinnedLate) expected[name] = readFileSync(join(folderA, name));
      assert.deepEqual(readdirSync(folderB).sort(), Object.keys(expected).sort());
      for (const [name, contents] of Object.entries(expected)) {
        assert.deepEqual(readFileSync(join(folderB, name)), Buffer.from(contents), name);
      }
    } finally {
      await second.quit().catch(() => {});
      deviceB.stop();
    }
  });

  test('without a credential store the page starts empty and the key stays in memory', async () => {
    const deviceC = await Device.start('c', { secretService: false });
    const third = await App.open(binary, deviceC);
    try {
      assert.deepEqual(await third.view(), {
        folder: null, status: null, progress: null, jwt: '', importOpen: false, keyField: null,
      });
      assert.equal(third.printed.filter((line) => line.includes('will not be kept')).length, 1, third.printed.join('\n'));

      await third.click('Import Encryption Key');
      await third.type('Enter your encryption key', exportedKey);
      await third.click('Import Key');
      await third.waitForStatus((status) => status === 'Encryption key imported successfully', 'the import');
      await third.click('Export Encryption Key');
      assert.ok((await third.alertText()).includes(exportedKey));
      await third.acceptAlert();
    } finally {
      await third.quit().catch(() => {});
      deviceC.stop();
    }
  });
});

describe('a chosen folder whose path is not UTF-8', () => {
  test('is answered as an error the page shows, and the next choice works', async () => {
    const work = mkdtempSync(join(tmpdir(), 'orvessa-latin1-'));
    // Under this encoding the picker turns the typed "café" into the bytes "caf\xe9" on disk.
    const device = await Device.start('latin1');
    device.env.G_FILENAME_ENCODING = 'ISO-8859-1';
    mkdirSync(Buffer.concat([Buffer.from(join(work, 'caf')), Buffer.from([0xe9])]));
    mkdirSync(join(work, 'plain'));
    const picker = await App.open(binary, device);
    try {
      await picker.chooseFolder(join(work, 'café'));
      const refused = await picker.waitForStatus((status) => status.startsWith('Error: '), 'the refusal');
      assert.equal(refused.status,
        `Error: plugin:dialog|open: the chosen path is not valid UTF-8: "${join(work, 'caf\uFFFD')}"`);
      assert.equal(refused.folder, null);

      await picker.chooseFolder(join(work, 'plain'));
      const chosen = await picker.waitForStatus((status) => status === 'Found 0 files', 'the listing');
      assert.equal(chosen.folder, `Selected Folder: ${join(work, 'plain')}`);
    } finally {
      await picker.quit().catch(() => {});
      device.stop();
      rmSync(work, { recursive: true, force: true });
    }
  });
});
