// Start to page loaded: orvessa-test --quit-when-loaded against a bare WebKitGTK window loading a
// static page from a custom scheme, alternating runs in the same session; prints the medians and
// their ratios (target: at most 1.2), and the page script's uncompressed size (target: 40 KB).
// Two baselines: the bare window with WebKit's defaults (web process sandbox off in 4.1), and the
// same window with the sandbox on as the application has it; the second ratio is the shell's own
// cost, the first adds the sandbox's.
//
//   scripts/desktop-session.sh node bench/startup/startup_bench.mjs ORVESSA_TEST BARE_WINDOW DIST_DIR [RUNS]
// or: cmake --build BUILD --target startup_bench
import { spawnSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

const [app, bare, dist, runsText = '15'] = process.argv.slice(2);
if (!app || !bare || !dist) {
  console.error('usage: startup_bench.mjs ORVESSA_TEST BARE_WINDOW DIST_DIR [RUNS]');
  process.exit(2);
}
const runs = Number(runsText);

function timeRun(command, args) {
  const start = process.hrtime.bigint();
  const result = spawnSync(command, args, { stdio: ['ignore', 'ignore', 'pipe'], timeout: 60000 });
  const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  if (result.status !== 0) throw new Error(`${command} ended with ${result.status}: ${result.stderr}`);
  return elapsed;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// One warm-up of each, so the first measured run does not pay for a cold file cache.
timeRun(bare, []);
timeRun(bare, ['--sandbox']);
timeRun(app, ['--quit-when-loaded']);
const appTimes = [];
const bareTimes = [];
const sandboxedTimes = [];
for (let i = 0; i < runs; i += 1) {
  bareTimes.push(timeRun(bare, []));
  sandboxedTimes.push(timeRun(bare, ['--sandbox']));
  appTimes.push(timeRun(app, ['--quit-when-loaded']));
}

const scripts = readdirSync(join(dist, 'assets')).filter((name) => name.endsWith('.js'));
const scriptBytes = scripts.reduce((sum, name) => sum + statSync(join(dist, 'assets', name)).size, 0);

const appMedian = median(appTimes);
const bareMedian = median(bareTimes);
const sandboxedMedian = median(sandboxedTimes);
const line = (label, times) =>
  console.log(`${label.padEnd(44)} median ${median(times).toFixed(1)} ms (min ${Math.min(...times).toFixed(1)})`);
console.log(`runs: ${runs} each, interleaved; start to page loaded`);
line('bare WebKitGTK window (defaults):', bareTimes);
line('bare WebKitGTK window, sandbox on:', sandboxedTimes);
line('orvessa (sandbox on):', appTimes);
console.log(`ratio orvessa / bare window:            ${(appMedian / bareMedian).toFixed(3)} (target <= 1.2)`);
console.log(`ratio orvessa / bare window, sandboxed: ${(appMedian / sandboxedMedian).toFixed(3)} (target <= 1.2)`);
console.log(`page script, uncompressed: ${scriptBytes} bytes in ${scripts.length} file(s) (target <= 40960)`);
