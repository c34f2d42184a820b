// A small W3C WebDriver client for the end-to-end tests: starts WebKitWebDriver, opens a session
// on the real application, and offers the few commands the tests use. Node's fetch only.
//
// How a session starts the program: WebKitWebDriver launches the binary named in the capability
// "webkitgtk:browserOptions" with the argument "--automation" (only orvessa-test accepts it); the
// program's main window is the session's browsing context, already showing app://localhost/.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';
import { inflateSync } from 'node:zlib';

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {}

// True once the application's page has rendered its component.
export const pageLoaded = "return document.readyState === 'complete' && document.querySelector('#root h1') !== null";

const invokeScript = `const done = arguments[arguments.length - 1];
  window.webkit.messageHandlers.invoke.postMessage({cmd: arguments[0], args: arguments[1]})
    .then((value) => done({ value }), (error) => done({ error: error.message }));`;

export class Driver {
  constructor(process, base) {
    this.process = process;
    this.base = base;
    this.session = null;
  }

  // env: extra environment for the driver and, through it, the application (e.g. GTK_THEME).
  static async start({ env = {} } = {}) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    for (let attempt = 0; attempt < 100; attempt += 1) {
      try {
        const answer = await fetch(`${driver.base}/status`);
        if (answer.ok) return driver;
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    child.kill();
    throw new WebDriverError('WebKitWebDriver did not start listening');
  }

  async request(method, path, body) {
    const answer = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const data = await answer.json();
    if (!answer.ok) throw new WebDriverError(`${method} ${path}: ${JSON.stringify(data.value)}`);
    return data.value;
  }

  sessionPath(path) {
    return `/session/${this.session}${path}`;
  }

  async openSession(binary, args = ['--automation']) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    this.session = value.sessionId;
    return value;
  }

  // Opens a session on the application and waits for its page; a failure ends the driver.
  async openApp(binary) {
    try {
      await this.openSession(binary);
      await this.waitFor(pageLoaded, { what: 'the page to load' });
    } catch (error) {
      await this.quit().catch(() => {});
      throw error;
    }
  }

  // Calls a command over the application's bridge as the page does: {value} or {error}.
  invoke(cmd, args = {}) {
    return this.executeAsync(invokeScript, [cmd, args]);
  }

  execute(script, args = []) {
    return this.request('POST', this.sessionPath('/execute/sync'), { script, args });
  }

  executeAsync(script, args = []) {
    return this.request('POST', this.sessionPath('/execute/async'), { script, args });
  }

  url() {
    return this.request('GET', this.sessionPath('/url'));
  }

  windowRect() {
    return this.request('GET', this.sessionPath('/window/rect'));
  }

  async screenshot() {
    return Buffer.from(await this.request('GET', this.sessionPath('/screenshot')), 'base64');
  }

  // Polls until the script returns a truthy value.
  async waitFor(script, { timeoutMs = 20000, what = script } = {}) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const value = await this.execute(script).catch(() => null);
      if (value) return value;
      await sleep(100);
    }
    throw new WebDriverError(`timed out waiting for ${what}`);
  }

  // The process id of the application the driver started (its child running `name`), or null.
  applicationPid(name = 'orvessa-test') {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (parent === this.process.pid && comm === name.slice(0, 15)) return Number(entry);
      } catch {
        // the process ended while we looked
      }
    }
    return null;
  }

  async quit() {
    try {
      if (this.session) await this.request('DELETE', this.sessionPath(''));
    } finally {
      this.session = null;
      this.process.kill();
    }
  }
}

// Decodes an 8-bit RGB or RGBA PNG (the screenshots) into { width, height, channels, pixels }.
export function decodePng(buffer) {
  const signature = '89504e470d0a1a0a';
  if (buffer.subarray(0, 8).toString('hex') !== signature) throw new Error('not a PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.subarray(offset + 4, offset + 8).toString('ascii');
    const chunk = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      const depth = chunk[8];
      const colour = chunk[9];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || chunk[12] !== 0) throw new Error('unsupported PNG form');
      channels = colour === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(chunk);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x += 1) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + x] = value & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// Distinct colours, the share of the most common one, and the mean luminance (0..255).
export function imageSummary({ width, height, channels, pixels }) {
  const counts = new Map();
  let luminance = 0;
  for (let i = 0; i < width * height; i += 1) {
    const r = pixels[i * channels];
    const g = pixels[i * channels + 1];
    const b = pixels[i * channels + 2];
    const key = (r << 16) | (g << 8) | b;
    counts.set(key, (counts.get(key) ?? 0) + 1);
    luminance += 0.2126 * r + 0.7152 * g + 0.0722 * b;
  }
  const dominant = Math.max(...counts.values());
  return { colours: counts.size, dominantShare: dominant / (width * height), meanLuminance: luminance / (width * height) };
}
