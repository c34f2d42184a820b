// Start to page loaded: orvessa-test --quit-when-loaded against a bare WebKitGTK window loading a
// static page from a custom scheme, alternating runs in the same session; prints the medians and
// their ratios (target: at most 1.2), and the page script's uncompressed size (target: 40 KB).
// Two baselines: the bare window with WebKit's defaults (web process sandbox off in 4.1), and the
// same window with the sandbox on as the application has it; the second ratio is the shell's own
// cost, the first adds the sandbox's.
//
// Each program prints "page loaded" when its page has loaded; a run is timed from its start to
// that line, so nothing after it (the quit, a helper process still holding the program's standard
// error) stretches the figure. How long the quit took and how long the program's pipes stayed open
// after it ended are printed beside, so that a helper outliving the program shows.
//
//   scripts/desktop-session.sh node bench/startup/startup_bench.mjs ORVESSA_TEST BARE_WINDOW DIST_DIR [RUNS]
// or: cmake --build BUILD --target startup_bench
import { spawn } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const usage =
  'usage: startup_bench.mjs ORVESSA_TEST BARE_WINDOW DIST_DIR [RUNS]\n' +
  '  ORVESSA_TEST  the test build of the application\n' +
  '  BARE_WINDOW   the bare WebKitGTK window (bench/startup/bare_window.cpp)\n' +
  '  DIST_DIR      the built page folder\n' +
  '  RUNS          runs of each program, at least 1 (default 15)';
const args = process.argv.slice(2);
if (args.includes('--help') || args.includes('-h')) {
  console.log(usage);
  process.exit(0);
}
const [app, bare, dist, runsText = '15'] = args;
if (!app || !bare || !dist || args.length > 4) {
  console.error(`startup_bench.mjs: three or four arguments, not ${args.length}\n${usage}`);
  process.exit(2);
}
if (!/^[0-9]+$/.test(runsText) || Number(runsText) < 1) {
  console.error(`startup_bench.mjs: RUNS must be a whole number of at least 1, not "${runsText}"\n${usage}`);
  process.exit(2);
}
const runs = Number(runsText);
const marker = 'page loaded';

// { loaded, quit, lingering } in ms: start to the marker, marker to the program's end, and its
// end to the moment its standard output and error were closed by every process holding them.
function timeRun(command, args) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const since = () => Number(process.hrtime.bigint() - start) / 1e6;
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    let loaded = null;
    let ended = null;
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
    });
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (line === marker && loaded === null) loaded = since();
    });
    child.on('error', reject);
    child.on('exit', () => {
      ended = since();
    });
    child.on('close', (status) => {
      clearTimeout(timer);
      if (status !== 0 || loaded === null)
        reject(new Error(`${command} ended with ${status}${loaded === null ? ' before its page loaded' : ''}: ${stderr}`));
      else resolve({ loaded, quit: ended - loaded, lingering: since() - ended });
    });
  });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const programs = [
  { label: 'bare WebKitGTK window (defaults):', command: bare, args: [] },
  { label: 'bare WebKitGTK window, sandbox on:', command: bare, args: ['--sandbox'] },
  { label: 'orvessa (sandbox on):', command: app, args: ['--quit-when-loaded'] },
];
// One warm-up of each, so the first measured run does not pay for a cold file cache.
for (const program of programs) await timeRun(program.command, program.args);
for (const program of programs) program.runs = [];
for (let i = 0; i < runs; i += 1) {
  for (const program of programs) program.runs.push(await timeRun(program.command, program.args));
}

const scripts = readdirSync(join(dist, 'assets')).filter((name) => name.endsWith('.js'));
const scriptBytes = scripts.reduce((sum, name) => sum + statSync(join(dist, 'assets', name)).size, 0);

const of = (program, field) => program.runs.map((run) => run[field]);
console.log(`runs: ${runs} each, interleaved; start to page loaded`);
for (const program of programs) {
  const loaded = of(program, 'loaded');
  console.log(`${program.label.padEnd(44)} median ${median(loaded).toFixed(1)} ms (min ${Math.min(...loaded).toFixed(1)});` +
    ` quit ${median(of(program, 'quit')).toFixed(1)} ms, pipes open after the end ${median(of(program, 'lingering')).toFixed(1)} ms` +
    ` (max ${Math.max(...of(program, 'lingering')).toFixed(1)})`);
}
const [defaults, sandboxed, orvessa] = programs.map((program) => median(of(program, 'loaded')));
console.log(`ratio orvessa / bare window:            ${(orvessa / defaults).toFixed(3)} (target <= 1.2)`);
console.log(`ratio orvessa / bare window, sandboxed: ${(orvessa / sandboxed).toFixed(3)} (target <= 1.2)`);
console.log(`page script, uncompressed: ${scriptBytes} bytes in ${scripts.length} file(s) (target <= 40960)`);
