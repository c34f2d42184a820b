// Sync runs in the real window, as the scenarios on two devices drive them: the program opened on
// a device with its token and folder, one run from "Start Sync" to its end, and the transfers
// that the fake service saw during it.
import assert from 'node:assert/strict';
import { App } from './flows_support.mjs';

export async function requests(service) {
  return JSON.parse(await service.command('requests'));
}

export function transfersOf(log) {
  return {
    uploads: log.filter((request) => request.endpoint === 'upload').length,
    downloads: log.filter((request) => request.endpoint === 'gateway').length,
  };
}

export async function waitUntil(check, what) {
  const deadline = Date.now() + 60000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Presses "Start Sync" (with the page's changes recorded from just before).
export async function startRun(app) {
  await app.record();
  await app.click('Start Sync');
}

// The status that ends the run started last: its success or its error.
export async function runEnd(app) {
  let seen = [];
  return waitUntil(async () => {
    seen = await app.recorded();
    const started = seen.some((entry) => entry.status === 'Fetching file list from Pinata...');
    const last = seen.at(-1)?.status ?? '';
    return started && (last.startsWith('Synchronization complete') || last.startsWith('Error: ')) && last;
  }, 'the end of the run').catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
  });
}

// One run from the button to its successful end; answers the transfers the service saw during it.
export async function syncOnce(app, service) {
  const before = (await requests(service)).length;
  await startRun(app);
  assert.equal(await runEnd(app), 'Synchronization complete!');
  return transfersOf((await requests(service)).slice(before));
}

// Opens the program on a device, sets the token (typed, or the remembered one the page filled
// in) and chooses the folder; answers the app and the number of files the page says it found.
export async function openAndChoose(binary, device, folder, token, { typeToken }) {
  const app = await App.open(binary, device);
  if (typeToken) {
    await app.type('Pinata JWT', token);
  } else {
    assert.equal((await app.view()).jwt, token, 'the remembered token is filled in');
  }
  await app.click('Set JWT');
  await app.waitForStatus((status) => status === 'JWT set successfully', 'the token to be set');
  await app.chooseFolder(folder);
  const { status } = await app.waitForStatus((text) => /^Found \d+ files$/.test(text), 'the folder listing');
  app.filesFound = Number(/\d+/.exec(status)[0]);
  return app;
}
