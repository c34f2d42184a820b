// Start-up failure exits of the real program: a context build that fails in the test build, and
// the context thread refused by a cap on the number of threads. Each is provoked for real; no
// display is needed. (The allocation-failure report is a unit test of the allocation functions.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

const binary = process.env.ORVESSA_TEST_BINARY;
const product = process.env.ORVESSA_BINARY;
if (!binary) throw new Error('ORVESSA_TEST_BINARY must name the orvessa-test executable');

const environment = { ...process.env };
delete environment.DISPLAY;
delete environment.WAYLAND_DISPLAY;

function run(program, args = []) {
  const result = spawnSync(program, args, { env: environment, encoding: 'utf8', timeout: 20000 });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

const threadRefused = (r) => r.status === 101 && r.stderr.startsWith('unable to create thread with 8MiB stack: ');

test('a context build that fails reports the thread panic, then start-up\'s line, and exits 101', () => {
  const r = run(binary, ['--break-context-build']);
  assert.equal(r.status, 101);
  assert.equal(r.stdout, '');
  const lines = r.stderr.trimEnd().split('\n');
  assert.equal(lines.length, 2, r.stderr);
  assert.match(lines[0], /^thread 'gtk-app-context' panicked: required parse of the version "0\.1" failed: /);
  assert.equal(lines[1], 'creating the generated GTK application context failed: its thread panicked');
});

// The context thread is the first thread that start-up makes itself: a cap on the number of
// threads of an unprivileged user refuses it for real. Raising the cap one at a time finds the
// one that lets the libraries' own threads start but not the context thread; nothing of start-up
// runs after that line.
const isRoot = process.getuid && process.getuid() === 0;
test('with no thread to spare the context thread is refused: its report and exit status 101', { skip: !isRoot && 'needs root to run the program as an unprivileged user' }, () => {
  const spareUser = '54321';  // no process runs as this user, so the cap counts our threads only
  const outcomes = [];
  for (let threads = 1; threads <= 6; threads += 1) {
    const result = spawnSync('setpriv', ['--reuid', spareUser, '--regid', spareUser, '--clear-groups',
      'prlimit', `--nproc=${threads}`, binary], { env: environment, encoding: 'utf8', timeout: 20000 });
    outcomes.push({ threads, status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr });
    if (threadRefused(outcomes.at(-1))) break;
  }
  const refused = outcomes.find(threadRefused);
  assert.ok(refused, `no cap refused the thread: ${JSON.stringify(outcomes.map((o) => [o.threads, o.status, o.signal, o.stderr.slice(0, 80)]))}`);
  assert.equal(refused.stdout, '');
  assert.equal(refused.stderr, 'unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n');
});

test('the product ignores the switches of the test build', { skip: !product }, () => {
  // Without a display the product gets as far as opening one: the switch did not break the build.
  const r = run(product, ['--break-context-build', '--automation']);
  assert.equal(r.status, 101);
  assert.equal(r.stdout, '');
  assert.equal(r.stderr, 'running the application failed: cannot open a display (no X11 or Wayland display)\n');
});

// The session's bus and keyring are there (scripts/desktop-session.sh), so a key loaded too early
// would print its line before the failure.
test('without a display the run fails with status 101 and nothing on standard output', () => {
  for (const program of [binary, product].filter(Boolean)) {
    const r = run(program);
    assert.equal(r.status, 101, program);
    assert.equal(r.stdout, '', program);
    assert.equal(r.stderr, 'running the application failed: cannot open a display (no X11 or Wayland display)\n');
  }
});
