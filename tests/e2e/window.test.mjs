// The real application in a real window under Xvfb, driven through WebKitWebDriver: the page
// loads from the embedded assets, shows the layout with its texts and controls in order, answers
// unknown commands with their error, stays on its own origin, and renders in the light and the
// dark scheme.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { Driver, decodePng, imageSummary } from './webdriver.mjs';
import { barColour, barHeight, drawnProgressBar } from './drawn_progress_bar.mjs';
import { answerDialog, copyDialogText, findDialogOver, xdotool } from './x11_dialogs.mjs';

const binary = process.env.ORVESSA_TEST_BINARY;
if (!binary) throw new Error('ORVESSA_TEST_BINARY must name the orvessa-test executable');
const dist = process.env.ORVESSA_DIST_DIR ?? new URL('../../dist', import.meta.url).pathname;
if (!process.env.DISPLAY) throw new Error('run under a display (scripts/desktop-session.sh)');


// Every heading, paragraph, control and row of the page, in document order.
const layoutScript = `
  const items = [];
  for (const node of document.querySelectorAll('#root h1, #root h3, #root p, #root button, #root input, #root progress, #root .row, #root .modal')) {
    const tag = node.tagName.toLowerCase();
    if (node.classList.contains('row')) items.push(['row', node.children.length]);
    else if (node.classList.contains('modal')) items.push(['modal']);
    else if (tag === 'input') items.push(['input', node.type, node.placeholder]);
    else items.push([tag, node.textContent]);
  }
  return items;`;

const expectedLayoutAtStart = [
  ['h1', 'Orvessa'],
  ['p', 'Enter your pinata JWT to start synchronizing files with the cloud.'],
  ['row', 2],
  ['input', 'password', 'Pinata JWT'],
  ['button', 'Set JWT'],
  ['row', 0],
  ['h3', 'Encrypt and Sync'],
  ['row', 3],
  ['button', 'Select Folder'],
  ['p', 'to sync with the pinata account and'],
  ['button', 'Start Sync'],
  ['row', 0],
  ['h3', 'Encryption Config'],
  ['p', 'If you want to sync another device with this files export the encryption key and import on that device'],
  ['row', 2],
  ['button', 'Export Encryption Key'],
  ['button', 'Import Encryption Key'],
];

async function openApp(env = {}) {
  const driver = await Driver.start({ env });
  await driver.openApp(binary);
  return driver;
}

// The visible X windows whose title matches the pattern. The e2e tests hold the display one at a
// time, so these are the application's (GTK does not always mark its windows with their pid).
function visibleWindows(pattern) {
  try {
    const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', pattern], { encoding: 'utf8' });
    return out.trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitUntil(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (check()) return;
    await pause(100);
  }
  let shown = '';
  try {
    const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.*'], { encoding: 'utf8' });
    for (const id of ids.trim().split('\n'))
      shown += ` ${id}:"${execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim()}"`;
  } catch {
    // nothing visible
  }
  assert.fail(`timed out waiting for ${what}; visible windows:${shown}`);
}

// Each key after a pause, so that a menu opened by one key is up before the next arrives.
async function pressKeys(window, ...keys) {
  execFileSync('xdotool', ['windowfocus', '--sync', window]);
  for (const key of keys) {
    await pause(400);
    execFileSync('xdotool', ['key', key]);
  }
}

// /proc/PID/stat: "PID (NAME) STATE PPID ...".
function processStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = stat.lastIndexOf(')');
    const [state, parent] = stat.slice(close + 2).split(' ');
    return { name: stat.slice(stat.indexOf('(') + 1, close), state, parent: Number(parent) };
  } catch {
    return null; // gone
  }
}

function childProcesses(parent) {
  return readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))
    .map((entry) => ({ pid: Number(entry), ...processStat(entry) }))
    .filter((process) => process.parent === parent);
}

// An ended process waiting to be reaped does not count.
function isRunning(pid) {
  const stat = processStat(pid);
  return stat !== null && stat.state !== 'Z' && stat.state !== 'X';
}

// The first frame may not be painted yet when the page reports itself loaded: a blank picture is
// taken again for a few seconds before it counts.
async function paintedSummary(driver) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const summary = imageSummary(decodePng(await driver.screenshot()));
    if (summary.colours > 20 || Date.now() > deadline) return summary;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

function assertNotBlank(summary, label) {
  assert.ok(summary.colours > 20, `${label}: only ${summary.colours} colours`);
  assert.ok(summary.dominantShare < 0.98, `${label}: ${summary.dominantShare} of the pixels share one colour`);
}

// The transfer row as the page renders it during a run (status, bar, current file), measured
// in a screenshot while a third of the run is done.
async function assertProgressBarDrawn(driver, scheme, trackColour) {
  await driver.execute(`
    const row = document.createElement('div');
    row.className = 'row';
    row.id = 'transfer-row';
    row.innerHTML = '<p>Uploading a.txt...</p><progress value="33.3" max="100"></progress><p>Current file: a.txt</p>';
    document.querySelectorAll('#root .row')[2].after(row);  // below "Select Folder", where a run shows it
    return null;`);
  try {
    const bar = await drawnProgressBar(driver);
    assert.equal(bar.box.height, barHeight, `${scheme}: the bar's box`);
    for (const part of ['value', 'track']) {
      assert.ok(Math.abs(bar[part].rows - barHeight) < 1, `${scheme}: the ${part} is drawn ${bar[part].rows} rows high`);
    }
    assert.deepEqual(bar.value.colour, barColour, `${scheme}: the value's colour`);
    assert.ok(bar.track.colour.every((value, i) => Math.abs(value - trackColour[i]) <= 1),
      `${scheme}: the track's colour ${bar.track.colour}`);
  } finally {
    await driver.execute("document.getElementById('transfer-row').remove(); return null;");
  }
}

describe('the window in the light scheme', () => {
  let driver;
  before(async () => {
    driver = await openApp({ GTK_THEME: 'Adwaita' });
  });
  after(async () => {
    await driver?.quit();
  });

  test('shows the embedded page at the configured 800 by 600 below the menu bar, in a window titled Orvessa', async () => {
    assert.equal(await driver.url(), 'app://localhost/index.html');
    assert.deepEqual(await driver.execute('return [window.innerWidth, window.innerHeight]'), [800, 600]);
    // The window's own size queries answer the page's area as inner, the whole window as outer.
    assert.deepEqual(await driver.invoke('plugin:window|inner_size'), { value: { width: 800, height: 600 } });
    const rect = await driver.windowRect();
    const menuBar = rect.height - 600;
    assert.equal(rect.width, 800);
    assert.ok(menuBar > 0, `the window grows by the menu bar: ${rect.height}`);
    const outer = (await driver.invoke('plugin:window|outer_size')).value;
    assert.deepEqual([outer.width, outer.height - menuBar], [800, 600]);
    const inner = (await driver.invoke('plugin:window|inner_position')).value;
    const origin = (await driver.invoke('plugin:window|outer_position')).value;
    assert.deepEqual([inner.x - origin.x, inner.y - origin.y], [0, menuBar], 'the page starts below the menu bar');
    assert.ok(driver.applicationPid(), 'the application process was not found');
    assert.equal(visibleWindows('^Orvessa$').length, 1, 'one visible X window titled "Orvessa"');
  });

  test('shows the page\'s alert in the shell\'s dialog titled Orvessa, its whole text copied, and goes on once it is closed', async () => {
    const text = `Line one ${randomBytes(8).toString('hex')}\n\nand a second paragraph.`;
    await driver.execute(
      'window.__alerted = "open"; setTimeout(() => { alert(arguments[0]); window.__alerted = "closed"; }, 0); return null;',
      [text],
    );
    const pid = driver.applicationPid();
    const dialog = await findDialogOver(pid, 'Orvessa');
    assert.equal(xdotool('getwindowname', dialog), 'Orvessa');
    assert.equal(await copyDialogText(dialog), text);
    await answerDialog(pid, 'Orvessa', dialog, 'Return');
    assert.equal(await driver.execute('return window.__alerted'), 'closed');
  });

  test('answers the page\'s confirm true from its OK button and false when it is closed', async () => {
    const pid = driver.applicationPid();
    for (const [key, expected] of [['Return', true], ['Escape', false]]) {
      const question = `Go on? ${randomBytes(4).toString('hex')}`;
      await driver.execute(
        'window.__answer = "open"; setTimeout(() => { window.__answer = confirm(arguments[0]); }, 0); return null;',
        [question],
      );
      const dialog = await findDialogOver(pid, 'Orvessa');
      assert.equal(await copyDialogText(dialog), question);
      await answerDialog(pid, 'Orvessa', dialog, key);
      assert.equal(await driver.execute('return window.__answer'), expected, key);
    }
  });

  test('has a menu bar whose product menu opens "About Orvessa"', async () => {
    const [window] = visibleWindows('^Orvessa$');
    await pressKeys(window, 'F10', 'Down', 'Return');
    await waitUntil(() => visibleWindows('^About Orvessa$').length === 1, 'the About window');
    const [about] = visibleWindows('^About Orvessa$');
    await pressKeys(about, 'Escape');
    await waitUntil(() => visibleWindows('^About Orvessa$').length === 0, 'the About window to close');
  });

  test('shows the heading, texts and controls in order, with every conditional part hidden', async () => {
    assert.deepEqual(await driver.execute(layoutScript), expectedLayoutAtStart);
  });

  test('serves the embedded assets over the app scheme, the page document unchanged', async () => {
    const answers = await driver.executeAsync(
      `const done = arguments[0];
       Promise.all(['/index.html', '/', '/missing.js', '/assets', '/INDEX.html'].map((path) =>
         fetch(path).then(async (r) => [path, r.status, r.headers.get('content-type'), await r.text()])))
         .then(done, (error) => done(String(error)));`,
    );
    const page = readFileSync(join(dist, 'index.html'), 'utf8');
    assert.deepEqual(answers.map(([path, status, type]) => [path, status, type]), [
      ['/index.html', 200, 'text/html'],
      ['/', 200, 'text/html'],
      ['/missing.js', 404, 'text/plain'],
      ['/assets', 404, 'text/plain'],
      ['/INDEX.html', 404, 'text/plain'],
    ]);
    assert.equal(answers[0][3], page);
    assert.equal(answers[1][3], page);
    const csp = await driver.execute("return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]')");
    assert.equal(csp, null, 'no content security policy is added');
  });

  test('rejects calls of unknown commands with "Command NAME not found"', async () => {
    for (const name of ['no_such_command', 'Set_jwt', 'set_jwt ', 'plugin']) {
      assert.deepEqual(await driver.invoke(name, {}), { error: `Command ${name} not found` }, name);
    }
  });

  test('answers the program\'s commands through the bridge, a task\'s answer as well', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvessa-window-'));
    writeFileSync(join(folder, 'a.txt'), 'x');
    const modified = Math.floor(statSync(join(folder, 'a.txt')).mtimeMs / 1000);
    // Device, inode, size, then the modification and change times to the nanosecond.
    const versionOf = (name) => {
      const status = statSync(join(folder, name), { bigint: true });
      const time = (ns) => `${ns / 1000000000n}.${String(ns % 1000000000n).padStart(9, '0')}`;
      return `${status.dev}:${status.ino}:${status.size}:${time(status.mtimeNs)}:${time(status.ctimeNs)}`;
    };
    const calls = [
      ['export_encryption_key', { state: 'ignored' }, { error: 'Encryption key not set' }],
      ['list_pinata_files', {}, { error: 'JWT not set' }], // answered from a task thread
      ['set_jwt', {}, { error: 'invalid args `jwt` for command `set_jwt`: command set_jwt missing required key jwt' }],
      ['read_directory', { path: folder },
        { value: [{ name: 'a.txt', path: `${folder}/a.txt`, is_file: true, modified, size: 1, version: versionOf('a.txt') }] }],
    ];
    try {
      for (const [name, callArgs, expected] of calls) {
        assert.deepEqual(await driver.invoke(name, callArgs), expected, name);
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('does not navigate away from its own origin', async () => {
    await driver.execute("window.location.href = 'http://127.0.0.1:9/elsewhere.html'; return null;");
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await driver.url(), 'app://localhost/index.html');
    assert.equal(await driver.execute("return document.querySelector('#root h1').textContent"), 'Orvessa');

    // A frame of another origin is not loaded either, so nothing foreign can post to the bridge.
    await driver.execute(
      "const f = document.createElement('iframe'); f.id = 'foreign'; f.src = 'data:text/html,<p>foreign</p>'; document.body.append(f); return null;",
    );
    await pause(500);
    const frame = await driver.execute(
      "const d = document.getElementById('foreign').contentDocument; const r = [d ? d.URL : null, d ? d.body.textContent : null]; document.getElementById('foreign').remove(); return r;",
    );
    assert.deepEqual(frame, ['about:blank', '']);
  });

  test('renders light colours and a screenshot that is not blank', async () => {
    const colours = await driver.execute(
      "return [matchMedia('(prefers-color-scheme: dark)').matches, getComputedStyle(document.documentElement).backgroundColor]",
    );
    assert.deepEqual(colours, [false, 'rgb(246, 246, 246)']);
    const summary = await paintedSummary(driver);
    assertNotBlank(summary, 'light screenshot');
    assert.ok(summary.meanLuminance > 180, `light screenshot has mean luminance ${summary.meanLuminance}`);
  });

  test('draws the progress bar 20 pixels high, track and value', async () => {
    await assertProgressBarDrawn(driver, 'light', [0xe8, 0xe8, 0xe8]);
  });
});

describe('the window in the dark scheme', () => {
  let driver;
  before(async () => {
    driver = await openApp({ GTK_THEME: 'Adwaita:dark' });
  });
  after(async () => {
    await driver?.quit().catch(() => {}); // the last test has ended the application
  });

  test('renders light text on dark colours and a screenshot that is not blank', async () => {
    const colours = await driver.execute(
      `const button = document.querySelector('#root button');
       return [matchMedia('(prefers-color-scheme: dark)').matches,
               getComputedStyle(document.documentElement).backgroundColor,
               getComputedStyle(button).color, getComputedStyle(button).backgroundColor]`,
    );
    assert.deepEqual(colours, [true, 'rgb(47, 47, 47)', 'rgb(255, 255, 255)', 'rgba(15, 15, 15, 0.596)']);
    const summary = await paintedSummary(driver);
    assertNotBlank(summary, 'dark screenshot');
    assert.ok(summary.meanLuminance < 90, `dark screenshot has mean luminance ${summary.meanLuminance}`);
  });

  test('draws the progress bar 20 pixels high, track and value', async () => {
    // #0f0f0f98, as on the buttons, over the page's #2f2f2f
    await assertProgressBarDrawn(driver, 'dark', [28, 28, 28]);
  });

  test('quits on Control+Q from the menu and the process ends, WebKit\'s helpers before it', async () => {
    const pid = driver.applicationPid();
    assert.ok(pid, 'the application process was not found');
    const helpers = childProcesses(pid).filter(({ name }) => name.startsWith('WebKit') || name === 'bwrap');
    assert.ok(helpers.some(({ name }) => name.startsWith('WebKitNetwork')), JSON.stringify(helpers));
    const [window] = visibleWindows('^Orvessa$');
    await pressKeys(window, 'ctrl+q');
    // Looked at the moment the program has ended, before anyone reaps it.
    const deadline = Date.now() + 10000;
    while (isRunning(pid) && Date.now() < deadline) await pause(2);
    assert.equal(isRunning(pid), false, 'the application did not end');
    assert.deepEqual(helpers.filter(({ pid: helper }) => isRunning(helper)), [], 'helpers outlived the program');
    await waitUntil(() => driver.applicationPid() === null, 'the application to be gone');
    assert.equal(visibleWindows('^Orvessa$').length, 0);
  });
});
