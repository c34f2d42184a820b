import type { FileEntry, PinataFile } from "./state";

// What one sync run transfers: uploads first, then downloads, each in the order planned.
export interface SyncPlan {
  uploads: FileEntry[];
  downloads: PinataFile[];
}

// Plans one run by name (exact text) and modification time (whole seconds).
//
// The service keeps every pin of a name and promises no order, so each name is judged against
// one reference pin: the newest (the first listed among equally new ones). A local file goes up
// when no pin has its name or it is strictly newer than that reference; the reference comes down
// when no local file has its name or it is strictly newer than the local file. Older pins are
// never downloaded, so a file never falls back to an older version than the service holds.
// Only regular files count locally; where a folder lists one name twice, the later entry wins.
// Linear in the number of entries and pins.
export function planSync(localEntries: readonly FileEntry[], pins: readonly PinataFile[]): SyncPlan {
  const localFiles = localEntries.filter((entry) => entry.is_file);

  const localByName = new Map<string, FileEntry>();
  for (const entry of localFiles) {
    localByName.set(entry.name, entry);
  }

  const newestPin = new Map<string, PinataFile>();
  for (const pin of pins) {
    const reference = newestPin.get(pin.name);
    if (reference === undefined || pin.modified > reference.modified) {
      newestPin.set(pin.name, pin);
    }
  }

  const uploads = localFiles.filter((entry) => {
    const reference = newestPin.get(entry.name);
    return reference === undefined || entry.modified > reference.modified;
  });

  const downloads = pins.filter((pin) => {
    if (newestPin.get(pin.name) !== pin) {
      return false;
    }
    const local = localByName.get(pin.name);
    return local === undefined || pin.modified > local.modified;
  });

  return { uploads, downloads };
}
