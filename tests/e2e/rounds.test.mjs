// Sync rounds on two devices in the real window against the fake pinning service: once both
// folders are in step, later runs move nothing on either device (counted in the service's own
// request log), also across restarts, and both hold the same bytes with the same modification
// times. Pins that can never be placed locally and a local file whose name is not valid UTF-8
// are left out with a line in the developer log, and a file still being written is left for the
// next run, while the other files sync.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  appendFileSync, chmodSync, mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, statSync, utimesSync,
} from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Device, FakeService, endScenario, flowSettings } from './flows_support.mjs';
import { openAndChoose as openDeviceApp, requests, runEnd, startRun, syncOnce, waitUntil } from './sync_runs.mjs';

const { binary, fakeBinary, fakePorts } = flowSettings();

const token = 'e2e-rounds.' + randomBytes(6).toString('hex');

// Whole seconds of a file's modification time, as the sync compares them.
function mtimeSeconds(path) {
  const { mtimeNs } = statSync(path, { bigint: true });
  return mtimeNs < 0n ? -((-mtimeNs + 999999999n) / 1000000000n) : mtimeNs / 1000000000n;
}

// What a folder holds: for each regular file its bytes, modification second and inode, under its
// name read as UTF-8 (the raw bytes name it on disk, also when they are not valid UTF-8).
function snapshot(folder) {
  const files = {};
  for (const rawName of readdirSync(folder, { encoding: 'buffer' })) {
    const path = Buffer.concat([Buffer.from(`${folder}/`), rawName]);
    const status = statSync(path);
    if (!status.isFile()) continue;
    files[rawName.toString()] = { bytes: readFileSync(path), mtime: mtimeSeconds(path), inode: status.ino };
  }
  return files;
}

function assertSameFiles(first, second) {
  assert.deepEqual(Object.keys(first).sort(), Object.keys(second).sort());
  for (const [name, file] of Object.entries(first)) {
    assert.deepEqual(second[name].bytes, file.bytes, `${name}: the same bytes on both devices`);
    assert.equal(second[name].mtime, file.mtime, `${name}: the same modification time on both devices`);
  }
}

// Collects the page's developer-log information lines from now on (until the page reloads).
function captureLog(app) {
  return app.driver.execute(`
    if (!window.__orvessaLog) {
      window.__orvessaLog = [];
      const info = console.info.bind(console);
      console.info = (...items) => { window.__orvessaLog.push(items.map(String).join(' ')); info(...items); };
    }
    window.__orvessaLog.length = 0;
    return true;`);
}

function loggedLines(app) {
  return app.driver.execute('return window.__orvessaLog;');
}

// Opens the program on a device with this file's token and chooses the folder.
function openAndChoose(device, folder, { typeToken }) {
  return openDeviceApp(binary, device, folder, token, { typeToken });
}

describe('sync rounds on two devices', () => {
  let service;
  let work;
  let deviceA;
  let deviceB;
  let appA;
  let appB;
  let folderA;
  let folderB;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'orvessa-rounds-'));
    folderA = join(work, 'device A');
    folderB = join(work, 'device B');
    mkdirSync(folderA);
    mkdirSync(folderB);
    const files = {
      'notes.txt': Buffer.from('first line\nsecond line\n'),
      'photo.bin': randomBytes(256 * 1024),
      'empty.txt': Buffer.alloc(0),
    };
    // Times with and without a fraction of a second, all in the past.
    const times = { 'notes.txt': 1700000000.25, 'photo.bin': 1600000000, 'empty.txt': Date.now() / 1000 - 7200.5 };
    for (const [name, contents] of Object.entries(files)) {
      writeFileSync(join(folderA, name), contents);
      utimesSync(join(folderA, name), times[name], times[name]);
    }
    service = await FakeService.start(fakeBinary, fakePorts, token);
    deviceA = await Device.start('rounds-a');
    deviceB = await Device.start('rounds-b');
  });

  after(async () => {
    await endScenario({ apps: [appA, appB], devices: [deviceA, deviceB], service, work });
  });

  test('three rounds: the first brings both folders in step, the next two move nothing', async () => {
    const originalA = snapshot(folderA);

    // Round one: device A uploads its files, device B (key imported) downloads them.
    appA = await openAndChoose(deviceA, folderA, { typeToken: true });
    assert.deepEqual(await syncOnce(appA, service), { uploads: 3, downloads: 0 });
    const key = await appA.exportedKey();
    appB = await openAndChoose(deviceB, folderB, { typeToken: true });
    await appB.importKey(key);
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 3 });
    for (const pin of await service.pins()) {
      assert.equal(pin.keyvalues.mtime, String(originalA[pin.name].mtime), `${pin.name}: the pin keeps the file's time`);
    }
    assertSameFiles(snapshot(folderA), snapshot(folderB));

    // Round two, device A restarted first.
    await appA.quit();
    appA = await openAndChoose(deviceA, folderA, { typeToken: false });
    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 0 });
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 0 });

    // Round three, device B restarted first: its imported key is kept across the restart.
    await appB.quit();
    appB = await openAndChoose(deviceB, folderB, { typeToken: false });
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 0 });
    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 0 });

    const finalA = snapshot(folderA);
    assertSameFiles(finalA, snapshot(folderB));
    for (const [name, file] of Object.entries(originalA)) {
      assert.equal(finalA[name].inode, file.inode, `${name} on device A was never replaced`);
      assert.equal(finalA[name].mtime, file.mtime, `${name} on device A keeps its time`);
    }
    assert.equal((await service.pins()).length, 3, 'one pin per file');
  });

  test('an edit on one device goes up once and comes down once on the other, then nothing moves', async () => {
    const edited = join(folderB, 'notes.txt');
    writeFileSync(edited, 'first line\nsecond line, edited on B\n');
    utimesSync(edited, 1700000500, 1700000500);
    // A's copy is private to its owner; the download that replaces it must keep it so.
    const replaced = join(folderA, 'notes.txt');
    chmodSync(replaced, 0o600);
    assert.deepEqual(await syncOnce(appB, service), { uploads: 1, downloads: 0 });
    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 1 });
    assert.equal(statSync(replaced).mode & 0o777, 0o600, 'the replaced file keeps its permissions');
    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 0 });
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 0 });
    const onA = snapshot(folderA);
    assertSameFiles(onA, snapshot(folderB));
    assert.equal(onA['notes.txt'].bytes.toString(), 'first line\nsecond line, edited on B\n');
    assert.equal(onA['notes.txt'].mtime, 1700000500n);
  });

  test('pins that cannot be placed and an unreadable local name are left out; the rest syncs', async () => {
    const pins = await service.pins();
    const notes = pins.findLast((pin) => pin.name === 'notes.txt');
    const photo = pins.find((pin) => pin.name === 'photo.bin');
    const seed = (name, datePinned, blobOf) =>
      service.command(`add-pin ${JSON.stringify({ name, date_pinned: datePinned, blob_of: blobOf.cid })}`);
    await seed('moon.txt', '1969-07-20T20:17:40Z', notes);  // pinned before 1970 by another program
    await seed('a/b', '2024-03-01T12:00:00.5Z', photo);      // written as "b"
    await seed('nested', '2024-03-01T12:00:00Z', notes);     // the name of a subfolder on device A
    mkdirSync(join(folderA, 'nested'));
    writeFileSync(join(folderA, 'nested', 'inside.txt'), 'kept as it is');
    const unreadable = Buffer.concat([Buffer.from(`${folderA}/caf`), Buffer.from([0xe9]), Buffer.from('.txt')]);
    writeFileSync(unreadable, 'latin-1 name');
    writeFileSync(join(folderA, 'fresh.txt'), 'made on A');
    utimesSync(join(folderA, 'fresh.txt'), 1710000000, 1710000000);

    await captureLog(appA);
    assert.deepEqual(await syncOnce(appA, service), { uploads: 1, downloads: 2 });
    const lines = await loggedLines(appA);
    assert.ok(lines.includes('Left out of the sync: "caf\uFFFD.txt" (its name is not valid UTF-8)'), lines.join('\n'));
    assert.ok(lines.includes('Left out of the sync: "nested" (the folder\'s entry "nested" is not a file)'),
      lines.join('\n'));
    assert.ok(lines.includes('Files to upload: fresh.txt'), lines.join('\n'));
    assert.ok(lines.includes('Files to download: moon.txt, a/b') || lines.includes('Files to download: a/b, moon.txt'),
      lines.join('\n'));

    const onA = snapshot(folderA);
    assert.equal(onA['moon.txt'].mtime, 0n, 'a pin from before 1970 is dated 0');
    assert.deepEqual(onA['moon.txt'].bytes, onA['notes.txt'].bytes);
    assert.deepEqual(onA.b.bytes, onA['photo.bin'].bytes);
    assert.equal(onA.b.mtime, 1709294400n);
    assert.equal(readFileSync(unreadable, 'utf8'), 'latin-1 name', 'the unreadable file is left as it is');
    assert.deepEqual(readdirSync(join(folderA, 'nested')), ['inside.txt']);

    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 0 });

    // Device B has no subfolder "nested": there that pin is a file like any other.
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 4 });
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 0 });
    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 0 });
    const onB = snapshot(folderB);
    for (const name of ['fresh.txt', 'moon.txt', 'b', 'notes.txt', 'photo.bin', 'empty.txt']) {
      assert.deepEqual(onB[name].bytes, onA[name].bytes, name);
      assert.equal(onB[name].mtime, onA[name].mtime, name);
    }
    assert.equal(onB.nested.bytes.toString(), onA['notes.txt'].bytes.toString());
  });

  test('an edit saved while its upload runs goes up in that run or the next and is never lost', async () => {
    const draft = join(folderA, 'draft.txt');
    const saved = 'draft two, saved while the first draft was being uploaded';
    writeFileSync(draft, 'draft one');
    utimesSync(draft, 1710000100, 1710000100);
    await service.command('hold-upload');
    const before = (await requests(service)).length;
    await startRun(appA);
    await waitUntil(async () => (await requests(service)).slice(before).some((r) => r.endpoint === 'upload'),
      'the upload to reach the service');
    writeFileSync(draft, saved);
    await service.command('release');
    // The first draft is pinned under its own time, or, if the read was still going, it is read
    // again and the saved draft is pinned under its time.
    assert.equal(await runEnd(appA), 'Synchronization complete!');
    const pinned = (await service.pins()).findLast((pin) => pin.name === 'draft.txt');
    const savedWasPinned = pinned.keyvalues.mtime === String(mtimeSeconds(draft));
    assert.ok(savedWasPinned || pinned.keyvalues.mtime === '1710000100', pinned.keyvalues.mtime);

    assert.deepEqual(await syncOnce(appA, service), { uploads: savedWasPinned ? 0 : 1, downloads: 0 });
    assert.equal(readFileSync(draft, 'utf8'), saved);
    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 0 });
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 1 });
    assert.equal(readFileSync(join(folderB, 'draft.txt'), 'utf8'), saved);
    assert.equal(mtimeSeconds(join(folderB, 'draft.txt')), mtimeSeconds(draft));
  });

  test('a file written all through a run is left for the next one; every other file syncs', async () => {
    const fromB = join(folderB, 'from B.txt');
    writeFileSync(fromB, 'written on B');
    assert.deepEqual(await syncOnce(appB, service), { uploads: 1, downloads: 0 });

    const busy = join(folderA, 'busy.log');
    writeFileSync(busy, randomBytes(8 * 1024 * 1024));
    writeFileSync(join(folderA, 'calm.txt'), 'saved once');
    const appender = setInterval(() => appendFileSync(busy, `${Date.now()} a line of the log\n`), 3);
    let end;
    try {
      await startRun(appA);
      end = await runEnd(appA);
    } finally {
      clearInterval(appender);
    }
    assert.equal(end,
      'Synchronization complete, but files still being written were left for the next sync: busy.log');
    assert.equal(readFileSync(join(folderA, 'from B.txt'), 'utf8'), 'written on B');
    const names = (await service.pins()).map((pin) => pin.name);
    assert.ok(names.includes('calm.txt'), names.join(', '));
    assert.ok(!names.includes('busy.log'), 'nothing of the busy file is pinned');

    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 1 });
    assert.equal(readFileSync(join(folderB, 'calm.txt'), 'utf8'), 'saved once');
    // Once it is quiet, the next run takes it.
    assert.deepEqual(await syncOnce(appA, service), { uploads: 1, downloads: 0 });
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 1 });
    assert.deepEqual(readFileSync(join(folderB, 'busy.log')), readFileSync(busy));
  });
});
