import type { FileEntry, PinataFile } from "./state";

// Something the run leaves alone because it could never be transferred, with the reason, for the
// developer log: a local file or a pin (by its listed name).
export interface LeftOut {
  name: string;
  reason: string;
}

// What one sync run transfers: uploads first, then downloads, each in the order planned.
export interface SyncPlan {
  uploads: FileEntry[];
  downloads: PinataFile[];
  leftOut: LeftOut[];
}

// The name under which a download writes a pin into the folder: the text after the last "/",
// trailing separators and a final "." component not counted; null when there is none ("", ".",
// "..", "/"). The backend's download takes the same last component.
export function writtenName(pinName: string): string | null {
  if (!pinName.includes("/")) {
    return pinName === "" || pinName === "." || pinName === ".." ? null : pinName;
  }
  let path = pinName;
  for (;;) {
    while (path.endsWith("/")) {
      path = path.slice(0, -1);
    }
    if (path === ".") {
      return null;
    }
    if (!path.endsWith("/.")) {
      break;
    }
    path = path.slice(0, -2);
  }
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name === "" || name === ".." ? null : name;
}

// The name of a download's temporary file beside its target: ".<name>.orvessa-" and twelve
// letters. The folder listing never shows one, so a pin under such a name (pinned by an older
// version) would be downloaded again at every run.
const temporaryName = /^\..+\.orvessa-[0-9a-v]{12}$/s;

// The regular files of a listing by name; where a folder lists one name twice, the later entry wins.
function filesByName(entries: readonly FileEntry[]): Map<string, FileEntry> {
  const byName = new Map<string, FileEntry>();
  for (const entry of entries) {
    if (entry.is_file) {
      byName.set(entry.name, entry);
    }
  }
  return byName;
}

// What the listing showed where a pin is written: the regular file there, or null for none. A
// download is handed it, so that a file saved since the listing is left as saved.
export function listedFileAt(entries: readonly FileEntry[]): (pin: PinataFile) => FileEntry | null {
  const byName = filesByName(entries);
  return (pin) => {
    const name = writtenName(pin.name);
    return (name !== null && byName.get(name)) || null;
  };
}

// The folder listing puts U+FFFD where a name is not valid UTF-8; such a path names no file that
// the backend could open again.
function hasUnreadableName(entry: FileEntry): boolean {
  return entry.name.includes("\uFFFD");
}

// Plans one run by name (exact text) and modification time (whole seconds).
//
// The service keeps every pin of a name and promises no order, so each name is judged against
// one reference pin: the newest (the first listed among equally new ones). Pins are grouped by
// the name they are written under, so "a/b" stands for the local file "b". A local file goes up
// when no pin has its name or it is strictly newer than that reference; the reference comes down
// when no local file has its name or it is strictly newer than the local file. Older pins are
// never downloaded, so a file never falls back to an older version than the service holds.
// Only regular files count locally; where a folder lists one name twice, the later entry wins.
//
// What could never be transferred is left out, so that it cannot fail every run: a local file
// whose name is not valid UTF-8, a pin without a name to write, a pin written under the name of a
// download's temporary file (which no listing shows, so it would come down at every run), and a
// pin whose name is taken locally by a folder or another entry that is not a file (or by a file
// that is left out).
// Linear in the number of entries and pins.
export function planSync(localEntries: readonly FileEntry[], pins: readonly PinataFile[]): SyncPlan {
  const leftOut: LeftOut[] = [];
  // Local names that no download may write to: taken by an entry that is not a file, or by a
  // file that is left out.
  const taken = new Map<string, "not a file" | "left out">();
  const localFiles: FileEntry[] = [];
  for (const entry of localEntries) {
    if (!entry.is_file) {
      taken.set(entry.name, "not a file");
    } else if (hasUnreadableName(entry)) {
      leftOut.push({ name: entry.name, reason: "its name is not valid UTF-8" });
      taken.set(entry.name, "left out");
    } else {
      localFiles.push(entry);
    }
  }

  const localByName = filesByName(localFiles);

  const written = pins.map((pin) => writtenName(pin.name));
  const newestPin = new Map<string, PinataFile>();
  for (let index = 0; index < pins.length; index++) {
    const pin = pins[index];
    const name = written[index];
    if (name === null) {
      leftOut.push({ name: pin.name, reason: "the pinned name has no file name to write" });
      continue;
    }
    if (temporaryName.test(name)) {
      leftOut.push({ name: pin.name, reason: "its name is that of a download's temporary file" });
      written[index] = null;
      continue;
    }
    const reference = newestPin.get(name);
    if (reference === undefined || pin.modified > reference.modified) {
      newestPin.set(name, pin);
    }
  }

  const uploads = localFiles.filter((entry) => {
    const reference = newestPin.get(entry.name);
    return reference === undefined || entry.modified > reference.modified;
  });

  const downloads = pins.filter((pin, index) => {
    const name = written[index];
    if (name === null || newestPin.get(name) !== pin) {
      return false;
    }
    const takenBy = taken.get(name);
    if (takenBy !== undefined) {
      const reason =
        takenBy === "not a file"
          ? "the folder's entry " + JSON.stringify(name) + " is not a file"
          : "the local file " + JSON.stringify(name) + " is left out";
      leftOut.push({ name: pin.name, reason });
      return false;
    }
    const local = localByName.get(name);
    return local === undefined || pin.modified > local.modified;
  });

  return { uploads, downloads, leftOut };
}

// The developer log's line for something left out of the run.
export function leftOutLine(item: LeftOut): string {
  return "Left out of the sync: " + JSON.stringify(item.name) + " (" + item.reason + ")";
}
