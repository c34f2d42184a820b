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

// The visible windows of process `pid` titled `title`, bottom to top.
export function windowsOf(pid, title) {
  try {
    return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`)
      .split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits with 1 while nothing matches
  }
}

// The dialog of process `pid` titled `title` that shows over its main window of the same title
// (the page's alert and confirm carry the application's name, as the window does).
export async function findDialogOver(pid, title, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const ids = windowsOf(pid, title);
    if (ids.length > 1) return ids[ids.length - 1];
    await sleep(100);
  }
  throw new Error(`no dialog titled "${title}" appeared over the window of process ${pid}`);
}

// Presses the keys in the dialog, each after a pause. In a dialog just shown, Tab moves the
// focus from its default button to its text.
export async function pressInDialog(windowId, ...keys) {
  xdotool('windowfocus', '--sync', windowId);
  await sleep(300);
  for (const key of keys) {
    xdotool('key', key);
    await sleep(150);
  }
}

// What the clipboard holds, or null when nothing does.
export function clipboardText() {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5000 });
  } catch {
    return null;
  }
}

// Selects the whole text of a dialog just shown and copies it, as a user would, and gives what
// was copied.
export async function copyDialogText(windowId) {
  await pressInDialog(windowId, 'Tab', 'ctrl+a', 'ctrl+c');
  await sleep(200);
  return clipboardText();
}

// Answers the dialog with a key (Return: its default button; Escape: closes it) and waits until
// it is gone.
export async function answerDialog(pid, title, windowId, key) {
  xdotool('windowfocus', '--sync', windowId);
  await sleep(200);
  xdotool('key', key);
  const deadline = Date.now() + 10000;
  while (windowsOf(pid, title).includes(windowId)) {
    if (Date.now() > deadline) throw new Error(`the dialog stayed open after ${key}`);
    await sleep(100);
  }
}
