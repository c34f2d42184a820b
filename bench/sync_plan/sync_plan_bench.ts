// Planning cost of the page's sync plan: 10,000 and 100,000 local files against as many pins,
// best of several rounds each, and the ratio of the two times. Linear planning gives about 10,
// plus what the larger working set costs in the memory hierarchy; the ratio must stay under 15.
import { performance } from "node:perf_hooks";
import { planSync } from "../../page/src/syncPlan";
import type { FileEntry, PinataFile } from "../../page/src/state";

// A folder and a pin list that overlap by half, with a second, older pin for every tenth name and
// a sprinkling of subfolders, so every branch of the plan is taken.
function workload(count: number): { local: FileEntry[]; pins: PinataFile[] } {
  const local: FileEntry[] = [];
  const pins: PinataFile[] = [];
  for (let i = 0; i < count; i++) {
    const name = `file-${i.toString(36)}-${(i * 2654435761) % 1000003}.dat`;
    local.push({ name, path: `/data/${name}`, is_file: i % 50 !== 0, modified: 1_700_000_000 + (i % 7), size: 3, version: `v${i}` });
    const pinName = i % 2 === 0 ? name : `remote-${i}.dat`;
    pins.push({ name: pinName, cid: `Qm${i}`, modified: 1_700_000_000 + (i % 5) });
    if (i % 10 === 0 && pins.length < count && i + 1 < count) {
      pins.push({ name: pinName, cid: `Qm${i}-old`, modified: 1_600_000_000 });
      i++;
      const extra = `file-${i.toString(36)}-${(i * 2654435761) % 1000003}.dat`;
      local.push({ name: extra, path: `/data/${extra}`, is_file: true, modified: 1_700_000_000, size: 3, version: "v" });
    }
  }
  // The page receives both lists as parsed JSON from the bridge; so does the benchmark.
  return {
    local: JSON.parse(JSON.stringify(local.slice(0, count))) as FileEntry[],
    pins: JSON.parse(JSON.stringify(pins.slice(0, count))) as PinataFile[],
  };
}

// The page plans each list once, right after it arrived from the bridge, so no plan may profit
// from data that an earlier round left in the processor's caches: before each timed plan the
// caches are flushed by walking a buffer larger than them. The sizes alternate round by round, so
// both meet the same machine load; the best time of each is kept.
const flushBuffer = new Uint8Array(256 * 1024 * 1024);
function flushCaches(): number {
  let sum = 0;
  for (let i = 0; i < flushBuffer.length; i += 64) {
    flushBuffer[i] = (flushBuffer[i] + 1) & 0xff;
    sum += flushBuffer[i];
  }
  return sum;
}

function measure(rounds: number): { small: number; large: number; planned: [number, number] } {
  const sizes = [workload(10_000), workload(100_000)];
  const best = [Infinity, Infinity];
  const planned: [number, number] = [0, 0];
  let sink = 0;
  for (let round = 0; round < rounds; round++) {
    for (const [which, { local, pins }] of sizes.entries()) {
      sink += flushCaches();
      const start = performance.now();
      const plan = planSync(local, pins);
      const elapsed = performance.now() - start;
      planned[which] = plan.uploads.length + plan.downloads.length;
      best[which] = Math.min(best[which], elapsed);
    }
  }
  if (sink < 0) console.log(sink); // keeps the flush from being optimised away
  return { small: best[0], large: best[1], planned };
}

measure(3); // warm-up: let the engine optimise the plan before measuring
const { small, large, planned } = measure(12);
const ratio = large / small;
console.log(`plan 10000 files x 10000 pins:   ${small.toFixed(2)} ms (${planned[0]} transfers)`);
console.log(`plan 100000 files x 100000 pins: ${large.toFixed(2)} ms (${planned[1]} transfers)`);
console.log(`ratio 100000 / 10000: ${ratio.toFixed(2)} (must stay under 15)`);
if (!(ratio < 15)) {
  process.exitCode = 1;
}
