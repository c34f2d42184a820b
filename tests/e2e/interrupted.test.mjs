// Downloads cut short on two devices in the real window against the fake pinning service: the
// program killed (SIGKILL) or quit (Control+Q) in the middle of a large download leaves nothing
// that is listed, uploaded or found under the file's name, and the next run brings the file whole;
// and an edit saved during a download, or after the run's listing keeping size and time, stays,
// also when the pin's time lies ahead of this clock.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeSync, mkdtempSync, mkdirSync, openSync, writeFileSync, writeSync, readFileSync, readdirSync, readlinkSync, statSync,
  utimesSync,
} from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Device, FakeService, endScenario, flowSettings } from './flows_support.mjs';
import { openAndChoose, requests, runEnd, startRun, syncOnce, waitUntil } from './sync_runs.mjs';
import { windowsOf, xdotool } from './x11_dialogs.mjs';

const { binary, fakeBinary, fakePorts } = flowSettings();

const token = 'e2e-interrupted.' + randomBytes(6).toString('hex');
const largeSize = 24 * 1024 * 1024;
const stallAfter = 8 * 1024 * 1024;
const temporaryName = /\.orvessa-[0-9a-v]{12}$/;

// The bytes of the file that a running program holds open in `folder` (a download's temporary
// file, named or not), once it has written some; waits for it.
async function openDownloadFile(pid, folder) {
  return waitUntil(() => {
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      try {
        const link = readlinkSync(`/proc/${pid}/fd/${fd}`);
        if (!link.startsWith(`${folder}/`)) continue;
        const { size } = statSync(`/proc/${pid}/fd/${fd}`);
        if (size > 0) return { link, size };
      } catch {
        // closed meanwhile
      }
    }
    return null;
  }, 'the download to write into the folder');
}

async function waitForExit(pid) {
  await waitUntil(() => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return ['Z', 'X'].includes(stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3));
    } catch {
      return true;
    }
  }, 'the program to end');
}

describe('downloads cut short on two devices', () => {
  let service;
  let work;
  let deviceA;
  let deviceB;
  let appA;
  let appB;
  let folderA;
  let folderB;

  // Starts a run on device B whose download stalls half way, and waits until the program holds
  // its partial plaintext on disk.
  async function stallDownloadOnB() {
    await service.command('rearm');
    await service.command(`stall-gateway 1 ${stallAfter}`);
    await startRun(appB);
    await waitUntil(async () => Number(await service.command('stalls')) > 0, 'the download to stall');
    const pid = appB.driver.applicationPid();
    const open = await openDownloadFile(pid, folderB);
    assert.ok(open.size > 0 && open.size <= stallAfter, JSON.stringify(open));
    return pid;
  }

  // After the program ended in the middle: nothing under the file's name and nothing listed; the
  // restarted program then brings the file whole, and both devices are in step.
  async function restartAndCatchUp(name, bytes, filesBefore) {
    assert.equal(readdirSync(folderB).includes(name), false, 'no part of the file under its name');
    await service.command('release');
    appB = await openAndChoose(binary, deviceB, folderB, token, { typeToken: false });
    assert.equal(appB.filesFound, filesBefore, 'no temporary file is listed');
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 1 });
    assert.ok(readFileSync(join(folderB, name)).equals(bytes), `${name} arrives whole`);
    assert.deepEqual(await syncOnce(appA, service), { uploads: 0, downloads: 0 });
    assert.deepEqual(await syncOnce(appB, service), { uploads: 0, downloads: 0 });
    const pinned = (await service.pins()).map((pin) => pin.name);
    assert.deepEqual(pinned.filter((pinName) => temporaryName.test(pinName)), [], pinned.join(', '));
    assert.deepEqual(readdirSync(folderB).filter((entry) => temporaryName.test(entry)), []);
  }

  // A file pinned from device A, whose clock runs ten minutes ahead, and an older file of that
  // name on device B, holding `textOnB`; answers B's path.
  async function pinnedAheadAndOlderOnB(name, textOnB) {
    const ahead = Date.now() / 1000 + 600;
    writeFileSync(join(folderA, name), 'written where the clock runs fast');
    utimesSync(join(folderA, name), ahead, ahead);
    assert.deepEqual(await syncOnce(appA, service), { uploads: 1, downloads: 0 });
    const onB = join(folderB, name);
    writeFileSync(onB, textOnB);
    utimesSync(onB, 1700000000, 1700000000);
    return onB;
  }

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'orvessa-interrupted-'));
    folderA = join(work, 'device A');
    folderB = join(work, 'device B');
    mkdirSync(folderA);
    mkdirSync(folderB);
    service = await FakeService.start(fakeBinary, fakePorts, token);
    deviceA = await Device.start('interrupted-a');
    deviceB = await Device.start('interrupted-b');
    appA = await openAndChoose(binary, deviceA, folderA, token, { typeToken: true });
    appB = await openAndChoose(binary, deviceB, folderB, token, { typeToken: true });
  });

  after(async () => {
    await service?.command('release').catch(() => {});
    await endScenario({ apps: [appA, appB], devices: [deviceA, deviceB], service, work });
  });

  test('killed in the middle of a large download, the program leaves nothing that syncs', async () => {
    const bytes = randomBytes(largeSize);
    writeFileSync(join(folderA, 'large.bin'), bytes);
    utimesSync(join(folderA, 'large.bin'), 1700000000, 1700000000);
    assert.deepEqual(await syncOnce(appA, service), { uploads: 1, downloads: 0 });
    await appB.importKey(await appA.exportedKey());

    const pid = await stallDownloadOnB();
    process.kill(pid, 'SIGKILL');
    await waitForExit(pid);
    await appB.quit().catch(() => {});
    await restartAndCatchUp('large.bin', bytes, 0);
  });

  test('quit with Control+Q during a download, the program leaves no temporary file at all', async () => {
    const bytes = randomBytes(largeSize);
    writeFileSync(join(folderA, 'second.bin'), bytes);
    utimesSync(join(folderA, 'second.bin'), 1700000100, 1700000100);
    assert.deepEqual(await syncOnce(appA, service), { uploads: 1, downloads: 0 });

    const pid = await stallDownloadOnB();
    const [window] = windowsOf(pid, 'Orvessa');
    assert.ok(window, 'the window of device B');
    xdotool('windowfocus', '--sync', window);
    await sleep(300);
    xdotool('key', 'ctrl+q');
    await waitForExit(pid);
    await appB.quit().catch(() => {});
    assert.deepEqual(readdirSync(folderB), ['large.bin'], 'only the files that were there');
    await restartAndCatchUp('second.bin', bytes, 1);
  });

  // The other device's clock runs ten minutes ahead: its pin is newer than any save made here now.
  test('an edit saved during a slow download stays, though the pin\'s time lies ahead', async () => {
    const edited = await pinnedAheadAndOlderOnB('clock.txt', 'the first text on device B');
    await service.command('rearm');
    await service.command('delay gateway 1 4000');
    const before = (await requests(service)).length;
    await startRun(appB);
    await waitUntil(async () => (await requests(service)).slice(before).some((r) => r.endpoint === 'gateway'),
      'the download to reach the gateway');
    writeFileSync(edited, 'saved by the user during the download');
    assert.equal(await runEnd(appB), `Error: File changed during download, left as saved: ${JSON.stringify(edited)}`);
    assert.equal(readFileSync(edited, 'utf8'), 'saved by the user during the download');
    assert.deepEqual(readdirSync(folderB).sort(), ['clock.txt', 'large.bin', 'second.bin']);
  });

  // Saved after the run listed the folder, while an upload holds the run, by a program that keeps
  // the file's time (as `touch -r` or `rsync --inplace -t` do): size and time are as listed.
  test('an edit that keeps the file\'s size and time, saved after the listing, stays', async () => {
    const edited = await pinnedAheadAndOlderOnB('kept.txt', 'first text on B');
    writeFileSync(join(folderB, 'notes.txt'), 'a new file on B, uploaded first');
    await service.command('rearm');
    await service.command('hold-upload');
    const before = (await requests(service)).length;
    await startRun(appB);
    await waitUntil(async () => (await requests(service)).slice(before).some((r) => r.endpoint === 'upload'),
      'the upload of notes.txt, after the listing');
    const fd = openSync(edited, 'r+');
    writeSync(fd, 'user edit on B!', 0);
    closeSync(fd);
    utimesSync(edited, 1700000000, 1700000000);
    await service.command('release');
    assert.equal(await runEnd(appB), `Error: File changed during download, left as saved: ${JSON.stringify(edited)}`);
    assert.equal(readFileSync(edited, 'utf8'), 'user edit on B!');
  });
});
