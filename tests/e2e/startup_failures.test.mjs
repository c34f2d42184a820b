// Start-up failure exits of the real program: a context build that fails in the test build, the
// context thread refused by an address-space limit on the process, and an allocation that fails
// while the context is built. Each is provoked for real; no display is needed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

const binary = process.env.ORVESSA_TEST_BINARY;
const product = process.env.ORVESSA_BINARY;
if (!binary) throw new Error('ORVESSA_TEST_BINARY must name the orvessa-test executable');

const environment = { ...process.env };
delete environment.DISPLAY;
delete environment.WAYLAND_DISPLAY;

function run(program, args = [], addressSpaceMiB = null) {
  const command = addressSpaceMiB === null ? program : 'prlimit';
  const argv = addressSpaceMiB === null ? args : [`--as=${addressSpaceMiB * 1024 * 1024}`, program, ...args];
  const result = spawnSync(command, argv, { env: environment, encoding: 'utf8', timeout: 20000 });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

const threadRefused = (r) => r.status === 101 && r.stderr.startsWith('unable to create thread with 8MiB stack: ');
const allocationFailed = (r) => r.signal === 'SIGABRT' && /^memory allocation of \d+ bytes failed\n/.test(r.stderr);
// Below some limit the program dies while its libraries load or initialise, before main runs.
const reachedMain = (r) => threadRefused(r) || allocationFailed(r) || r.status === 101;

test('a context build that fails reports the thread panic, then start-up\'s line, and exits 101', () => {
  const r = run(binary, ['--break-context-build']);
  assert.equal(r.status, 101);
  assert.equal(r.stdout, '');
  const lines = r.stderr.trimEnd().split('\n');
  assert.equal(lines.length, 2, r.stderr);
  assert.match(lines[0], /^thread 'gtk-app-context' panicked: required parse of the version "0\.1" failed: /);
  assert.equal(lines[1], 'creating the generated GTK application context failed: its thread panicked');
});

test('under an address-space limit the context thread is refused (101) or the build aborts on allocation', () => {
  // The smallest limit (MiB) under which the program reaches main: found by bisection, since
  // loading needs a fixed amount of address space that depends on the installed libraries.
  let low = 16;
  let high = 4096;
  assert.ok(reachedMain(run(binary, [], high)), 'the program does not start even with 4 GiB');
  while (high - low > 1) {
    const middle = Math.floor((low + high) / 2);
    if (reachedMain(run(binary, [], middle))) high = middle;
    else low = middle;
  }
  // Just above it, the 8 MiB stack no longer fits; a little higher, the stack fits but the build's
  // allocations do not.
  const outcomes = [];
  for (let limit = high - 2; limit <= high + 24; limit += 1) outcomes.push({ limit, ...run(binary, [], limit) });
  const refused = outcomes.find(threadRefused);
  assert.ok(refused, `no limit refused the thread: ${JSON.stringify(outcomes.map((o) => [o.limit, o.status, o.signal, o.stderr.slice(0, 80)]))}`);
  assert.equal(refused.stdout, '');
  assert.equal(refused.stderr.trimEnd().split('\n').length, 1, refused.stderr);
  assert.match(refused.stderr, /^unable to create thread with 8MiB stack: Resource temporarily unavailable \(os error 11\)\n$/);

  const aborted = outcomes.find(allocationFailed);
  assert.ok(aborted, 'no limit made an allocation of the context build fail');
  assert.equal(aborted.stdout, '');
  assert.doesNotMatch(aborted.stderr, /context failed/);
});

test('the product ignores the switches of the test build', { skip: !product }, () => {
  // Without a display the product gets as far as opening one: the switch did not break the build.
  const r = run(product, ['--break-context-build', '--automation']);
  assert.equal(r.status, 101);
  assert.equal(r.stderr, 'running the application failed: cannot open a display (no X11 or Wayland display)\n');
});
