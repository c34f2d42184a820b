// Support for the flow scenarios: a private "device" (its own D-Bus session and unlocked Secret
// Service keyring in a throw-away home), the fake pinning service as a child program steered
// line by line, WebDriver element actions on the real page, and the folder picker driven with
// xdotool (the path, Return).
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, chmodSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver, ELEMENT, WebDriverError } from './webdriver.mjs';
import { answerDialog, copyDialogText, findDialog, findDialogOver, xdotool } from './x11_dialogs.mjs';

const appName = 'Orvessa';

// The programs a flow scenario runs, from the environment CMakeLists.txt gives the test.
export function flowSettings() {
  const binary = process.env.ORVESSA_TEST_BINARY;
  const fakeBinary = process.env.ORVESSA_FAKE_SERVICE;
  const fakePorts = process.env.ORVESSA_FAKE_PORTS;
  if (!binary || !fakeBinary || !fakePorts) {
    throw new Error('ORVESSA_TEST_BINARY, ORVESSA_FAKE_SERVICE and ORVESSA_FAKE_PORTS must be set (see CMakeLists.txt)');
  }
  if (!process.env.DISPLAY) throw new Error('run under a display (scripts/desktop-session.sh)');
  return { binary, fakeBinary, fakePorts };
}

// Lines of a child's output, awaited one at a time.
class LineReader {
  constructor(stream) {
    this.lines = [];
    this.waiting = [];
    this.all = [];
    createInterface({ input: stream }).on('line', (line) => {
      this.all.push(line);
      const next = this.waiting.shift();
      if (next) next(line);
      else this.lines.push(line);
    });
  }

  next(timeoutMs = 10000) {
    if (this.lines.length > 0) return Promise.resolve(this.lines.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no line from the child in time')), timeoutMs);
      this.waiting.push((line) => {
        clearTimeout(timer);
        resolve(line);
      });
    });
  }
}

export class FakeService {
  static async start(binary, ports, token) {
    const [api, gateway] = ports.split(',');
    const child = spawn(binary, [api, gateway, token], { stdio: ['pipe', 'pipe', 'inherit'] });
    const service = new FakeService(child);
    const started = new Promise((resolve, reject) => {
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`the fake service exited with ${code}`)));
      service.output.next(320000).then(resolve, reject);  // it waits out another run holding its ports
    });
    const first = await started;
    if (first !== 'ready') throw new Error(`the fake service did not start: ${first}`);
    return service;
  }

  constructor(child) {
    this.child = child;
    this.output = new LineReader(child.stdout);
  }

  async command(line) {
    this.child.stdin.write(`${line}\n`);
    const answer = await this.output.next();
    if (answer.startsWith('error')) throw new Error(`fake service: ${answer}`);
    return answer;
  }

  async pins() {
    return JSON.parse(await this.command('pins'));
  }

  stop() {
    this.child.stdin.end('quit\n');
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One installation's surroundings: home, runtime folder, session bus and keyring. With
// `secretService: false` the bus has no Secret Service on it (an absent store).
export class Device {
  static async start(name, { secretService = true } = {}) {
    const home = mkdtempSync(join(tmpdir(), `orvessa-${name}-home-`));
    const runtime = mkdtempSync(join(tmpdir(), `orvessa-${name}-run-`));
    chmodSync(runtime, 0o700);
    // The state folder named too, so that no device sees another's note that its key is kept.
    const env = {
      HOME: home, XDG_RUNTIME_DIR: runtime, XDG_STATE_HOME: join(home, '.local', 'state'), GSETTINGS_BACKEND: 'memory',
    };
    const device = new Device(name, home, runtime, env);
    // A bus without service activation: only what this device starts is on it.
    const config = join(runtime, 'bus.conf');
    execFileSync('sh', ['-c', `cat > "${config}" <<'XML'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${runtime}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML`]);
    device.bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    env.DBUS_SESSION_BUS_ADDRESS = (await new LineReader(device.bus.stdout).next()).trim();
    if (secretService) await device.startKeyring();
    return device;
  }

  constructor(name, home, runtime, env) {
    this.name = name;
    this.home = home;
    this.runtime = runtime;
    this.env = env;
    this.bus = null;
    this.keyring = null;
  }

  async waitForName(name, owned = true) {
    for (let attempt = 0; attempt < 100; attempt += 1) {
      try {
        const answer = execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
          '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name],
        { env: { ...process.env, ...this.env }, encoding: 'utf8' });
        if (answer.includes('true') === owned) return;
      } catch {
        // the bus is still starting
      }
      await sleep(100);
    }
    throw new Error(`${name} did not ${owned ? 'appear on' : 'leave'} the bus of ${this.name}`);
  }

  // Starts the keyring, unlocked: a new login keyring at first, the same one again after
  // stopKeyring().
  async startKeyring() {
    this.keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, ...this.env },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    this.keyring.stdin.end('\n');  // the login keyring's password, one line break
    await this.waitForName('org.freedesktop.secrets');
  }

  // Ends the keyring, as a crash would, and waits until nothing answers for the Secret Service.
  async stopKeyring() {
    const keyring = this.keyring;
    this.keyring = null;
    const ended = new Promise((resolve) => keyring.once('exit', resolve));
    keyring.kill('SIGKILL');
    await ended;
    await this.waitForName('org.freedesktop.secrets', false);
  }

  // Locks every collection of the keyring, as a screen lock or a timeout would.
  lockKeyring() {
    const call = (...args) => execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets',
      '--object-path', '/org/freedesktop/secrets', ...args], { env: { ...process.env, ...this.env }, encoding: 'utf8' });
    const listed = call('--method', 'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.Secret.Service', 'Collections');
    const collections = listed.match(/'\/[^']+'/g) ?? [];
    call('--method', 'org.freedesktop.Secret.Service.Lock', `@ao [${collections.join(', ')}]`);
  }

  stop() {
    this.keyring?.kill();
    this.bus?.kill();
    rmSync(this.home, { recursive: true, force: true });
    rmSync(this.runtime, { recursive: true, force: true });
  }
}


// The program in its window on a device, driven through WebKitWebDriver. The program's standard
// output (its progress lines) is collected in `output`.
export class App {
  static async open(binary, device) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...process.env, ...device.env },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const output = new LineReader(child.stdout);
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    for (let attempt = 0; ; attempt += 1) {
      try {
        if ((await fetch(`${driver.base}/status`)).ok) break;
      } catch {
        // not listening yet
      }
      if (attempt > 100) {
        child.kill();
        throw new WebDriverError('WebKitWebDriver did not start listening');
      }
      await sleep(100);
    }
    await driver.openApp(binary);
    const app = new App(driver, output);
    await app.waitForIdle();
    return app;
  }

  constructor(driver, output) {
    this.driver = driver;
    this.output = output;
    this.alert = null;  // the X window of the alert on screen
  }

  get printed() {
    return this.output.all;
  }

  async quit() {
    await this.driver.quit();
  }

  async element(xpath) {
    const found = await this.driver.request('POST', this.driver.sessionPath('/element'), { using: 'xpath', value: xpath });
    return found[ELEMENT];
  }

  async click(text) {
    const id = await this.element(`//button[text()=${JSON.stringify(text)}]`);
    await this.driver.request('POST', this.driver.sessionPath(`/element/${id}/click`), {});
  }

  async type(placeholder, text) {
    const id = await this.element(`//input[@placeholder=${JSON.stringify(placeholder)}]`);
    await this.driver.request('POST', this.driver.sessionPath(`/element/${id}/clear`), {});
    await this.driver.request('POST', this.driver.sessionPath(`/element/${id}/value`), { text });
  }

  async setToken(token) {
    await this.type('Pinata JWT', token);
    await this.click('Set JWT');
    await this.waitForStatus((status) => status === 'JWT set successfully', 'the token to be set');
  }

  // The key as "Export Encryption Key" shows it, read from the dialog, which is then closed.
  async exportedKey() {
    await this.click('Export Encryption Key');
    const text = await this.alertText();
    await this.acceptAlert();
    const match = /^Your encryption key:\n([0-9a-f]{64})\n/.exec(text);
    if (!match) throw new Error(`no key in the exported text: ${JSON.stringify(text)}`);
    return match[1];
  }

  async importKey(key) {
    await this.submitKey(key);
    await this.waitForStatus((status) => status === 'Encryption key imported successfully', 'the import');
  }

  // An import that fails with `error` (as the page shows it); the panel, left open, is closed.
  async importKeyFailing(key, error) {
    await this.submitKey(key);
    await this.waitForStatus((status) => status === error, 'the failed import');
    await this.click('Cancel');
  }

  async submitKey(key) {
    await this.click('Import Encryption Key');
    await this.type('Enter your encryption key', key);
    await this.click('Import Key');
  }

  // What the page shows below the folder buttons and in the fields.
  view() {
    return this.driver.execute(`
      const rows = Array.from(document.querySelectorAll('#root .row'));
      const bar = document.querySelector('#root progress');
      const single = rows.filter((row) => row.children.length === 1 && row.children[0].tagName === 'P')
        .map((row) => row.textContent);
      const field = (placeholder) => document.querySelector('input[placeholder="' + placeholder + '"]');
      return {
        folder: single.find((text) => text.startsWith('Selected Folder: ')) ?? null,
        status: single.find((text) => !text.startsWith('Selected Folder: ')) ?? null,
        progress: bar ? {
          status: bar.parentElement.children[0].textContent,
          value: Number(bar.getAttribute('value')),
          max: bar.getAttribute('max'),
          file: bar.parentElement.children[2].textContent,
        } : null,
        jwt: field('Pinata JWT').value,
        importOpen: document.querySelector('#root .modal') !== null,
        keyField: field('Enter your encryption key')?.value ?? null,
      };`);
  }

  // Records every change of the status, progress row and current file from now on.
  record() {
    return this.driver.execute(`
      const seen = [];
      window.__orvessaSeen = seen;
      const take = () => {
        const bar = document.querySelector('#root progress');
        const rows = Array.from(document.querySelectorAll('#root .row')).filter((row) =>
          row.children.length === 1 && row.children[0].tagName === 'P' &&
          !row.textContent.startsWith('Selected Folder: '));
        const entry = {
          status: rows.length ? rows[0].textContent : null,
          progress: bar ? Number(bar.getAttribute('value')) : null,
          file: bar ? bar.parentElement.children[2].textContent : null,
        };
        const last = seen[seen.length - 1];
        if (!last || JSON.stringify(last) !== JSON.stringify(entry)) seen.push(entry);
      };
      take();
      window.__orvessaObserver?.disconnect();
      window.__orvessaObserver = new MutationObserver(take);
      window.__orvessaObserver.observe(document.getElementById('root'),
        { subtree: true, childList: true, characterData: true, attributes: true });
      return true;`);
  }

  recorded() {
    return this.driver.execute('return window.__orvessaSeen;');
  }

  async waitForStatus(predicate, what) {
    const deadline = Date.now() + 30000;
    let view;
    while (Date.now() < deadline) {
      view = await this.view();
      if (predicate(view.status ?? '')) return view;
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${what}; the page shows ${JSON.stringify(view)}`);
  }

  // The start-up read of the remembered token has answered (or found nothing).
  async waitForIdle() {
    await sleep(300);
  }

  // The page's alert, shown in the shell's own dialog: its text as copied from it through the
  // clipboard. The page waits for the alert, so no WebDriver call is made until it is answered.
  async alertText() {
    this.alert = await findDialogOver(this.driver.applicationPid(), appName);
    return copyDialogText(this.alert);
  }

  acceptAlert() {
    return answerDialog(this.driver.applicationPid(), appName, this.alert, 'Return');
  }

  // Presses "Select Folder" and answers the real folder picker with `path`.
  async chooseFolder(path) {
    await this.click('Select Folder');
    const dialog = await findDialog('Select Folder');
    await typeLocation(dialog, path);
    await waitForDialogGone(dialog);
  }
}


async function waitForDialogGone(windowId, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const ids = xdotool('search', '--onlyvisible', '--name', '^Select Folder$').split('\n');
      if (!ids.includes(windowId)) return;
    } catch {
      return;
    }
    await sleep(100);
  }
  throw new Error('the folder picker stayed open');
}

// Typing "/" opens the chooser's location field (Ctrl+L would toggle it off again in folder
// mode). Its inline completion may append a subfolder as selected text: Delete drops it.
async function typeLocation(windowId, path) {
  xdotool('windowfocus', '--sync', windowId);
  await sleep(300);  // the chooser's widgets are realised shortly after mapping
  xdotool('type', '--delay', '20', path);
  await sleep(800);
  xdotool('key', 'Delete');
  await sleep(200);
  xdotool('key', 'Return');
}

// Ends a scenario whatever state its tests left: every program quit (one already gone is fine),
// then the devices, the service and the scenario's folder.
export async function endScenario({ apps = [], devices = [], service, work }) {
  for (const app of apps) await app?.quit().catch(() => {});
  for (const device of devices) device?.stop();
  service?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
}
