// Finding the shell's native dialogs on the X display, for tests that answer them with xdotool.
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

export function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

// The X window of the dialog titled `title`, once it is mapped.
export async function findDialog(title, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const ids = xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n').filter(Boolean);
      if (ids.length > 0) return ids[ids.length - 1];
    } catch {
      // xdotool exits with 1 while nothing matches
    }
    await sleep(100);
  }
  throw new Error(`no dialog titled "${title}" appeared`);
}
