import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import type { FileEntry, PinataFile } from "./state";

// A fake shell: the "invoke" handler answers from a per-command script (a value, a rejection or a
// deferred answer the test settles), the "credentials" handler keeps values in a map.
type Answer = unknown | ((args: Record<string, unknown>) => unknown);
interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

class FakeShell {
  calls: Call[] = [];
  answers = new Map<string, Answer[]>();
  remembered = new Map<string, string>();
  credentialOps: unknown[] = [];
  failCredentials: string | null = null;

  answer(cmd: string, ...answers: Answer[]) {
    this.answers.set(cmd, [...(this.answers.get(cmd) ?? []), ...answers]);
  }

  install() {
    const invoke = async (message: Call) => {
      this.calls.push(message);
      const queue = this.answers.get(message.cmd);
      if (!queue || queue.length === 0) {
        throw new Error(`Command ${message.cmd} not found`);
      }
      const next = queue.shift();
      return typeof next === "function" ? await (next as (a: Record<string, unknown>) => unknown)(message.args) : next;
    };
    const credentials = async (message: { op: string; key: string; value?: string }) => {
      this.credentialOps.push(message);
      if (this.failCredentials !== null) {
        throw new Error(this.failCredentials);
      }
      if (message.op === "get") {
        return this.remembered.get(message.key) ?? null;
      }
      this.remembered.set(message.key, message.value!);
      return null;
    };
    (window as unknown as { webkit: unknown }).webkit = {
      messageHandlers: { invoke: { postMessage: invoke }, credentials: { postMessage: credentials } },
    };
  }
}

function rejection(text: string) {
  return () => Promise.reject(new Error(text));
}

function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function entry(name: string, modified: number, is_file = true): FileEntry {
  return { name, path: `/home/u/docs/${name}`, is_file, modified, size: name.length, version: `v${modified}` };
}

function pinned(name: string, modified: number): PinataFile {
  return { name, cid: `cid-${name}-${modified}`, modified };
}

// Lets every pending answer and the renders they cause run.
async function settle() {
  for (let i = 0; i < 10; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}

let host: HTMLElement;
let shell: FakeShell;
let info: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
let warn: ReturnType<typeof vi.spyOn>;

async function mount() {
  act(() => render(<App />, host));
  await settle();
}

function button(text: string): HTMLButtonElement {
  const found = Array.from(host.querySelectorAll("button")).find((b) => b.textContent === text);
  expect(found, `button "${text}"`).toBeDefined();
  return found!;
}

async function press(text: string) {
  await act(async () => button(text).click());
  await settle();
}

async function type(placeholder: string, text: string) {
  const field = host.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`)!;
  await act(async () => {
    field.value = text;
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function field(placeholder: string): HTMLInputElement | null {
  return host.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`);
}

// The rows below the folder buttons, as texts: the progress row and the status row.
function progressRow() {
  const bar = host.querySelector("progress");
  if (!bar) {
    return null;
  }
  const texts = Array.from(bar.parentElement!.querySelectorAll("p")).map((p) => p.textContent);
  return { status: texts[0], progress: Number(bar.getAttribute("value")), file: texts[1] };
}

function statusLine(): string | null {
  const rows = Array.from(host.querySelectorAll("main > div.row")).filter(
    (row) => row.children.length === 1 && row.children[0].tagName === "P",
  );
  const status = rows.find((row) => !row.textContent!.startsWith("Selected Folder: "));
  return status ? status.textContent : null;
}

function selectedFolderRow(): string | null {
  const p = Array.from(host.querySelectorAll("main > div.row > p")).find((e) =>
    e.textContent!.startsWith("Selected Folder: "),
  );
  return p ? p.textContent : null;
}

function infoLines(): string[] {
  return info.mock.calls.map((call: unknown[]) => call.join(" "));
}

function commands(): string[] {
  return shell.calls.map((call) => call.cmd);
}

beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  shell = new FakeShell();
  shell.install();
  info = vi.spyOn(console, "info").mockImplementation(() => {});
  error = vi.spyOn(console, "error").mockImplementation(() => {});
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  act(() => render(null, host));
  host.remove();
  delete (window as unknown as { webkit?: unknown }).webkit;
  vi.restoreAllMocks();
});

describe("the remembered token", () => {
  it.each([
    { title: "a remembered token is filled in", stored: "eyJ.secret", failure: null, shown: "eyJ.secret" },
    { title: "an empty remembered token leaves the field empty", stored: "", failure: null, shown: "" },
    { title: "nothing remembered leaves the field empty", stored: undefined, failure: null, shown: "" },
    { title: "a locked or absent store leaves the field empty", stored: "x", failure: "locked", shown: "" },
  ])("$title, and nothing is sent to the backend", async ({ stored, failure, shown }) => {
    if (stored !== undefined) {
      shell.remembered.set("pinata_jwt", stored);
    }
    shell.failCredentials = failure;
    await mount();
    expect(field("Pinata JWT")!.value).toBe(shown);
    expect(shell.credentialOps).toEqual([{ op: "get", key: "pinata_jwt" }]);
    expect(shell.calls).toEqual([]);
    expect(statusLine()).toBeNull();
    expect(error).not.toHaveBeenCalled();
  });

  it("is written only after the backend accepted the token, exactly as typed", async () => {
    await mount();
    shell.answer("set_jwt", null);
    await type("Pinata JWT", " tok en ");
    await press("Set JWT");
    expect(shell.calls).toEqual([{ cmd: "set_jwt", args: { jwt: " tok en " } }]);
    expect(shell.remembered.get("pinata_jwt")).toBe(" tok en ");
    expect(infoLines()).toEqual(["JWT set successfully"]);
    expect(statusLine()).toBe("JWT set successfully");
  });

  it("is not written when the backend refuses the token", async () => {
    shell.remembered.set("pinata_jwt", "old");
    await mount();
    shell.answer("set_jwt", rejection("missing field `jwt`"));
    await press("Set JWT");
    expect(shell.remembered.get("pinata_jwt")).toBe("old");
    expect(error).toHaveBeenCalledWith("Error setting JWT:", "missing field `jwt`");
    expect(statusLine()).toBe("Error: missing field `jwt`");
  });

  it("a store that cannot remember still reports the token as set, and the developer log says it is not kept", async () => {
    await mount();
    shell.answer("set_jwt", null);
    shell.failCredentials = "The Secret Service is not available";
    await press("Set JWT");
    expect(commands()).toEqual(["set_jwt"]);
    expect(statusLine()).toBe("JWT set successfully");
    expect(infoLines()).toEqual(["JWT set successfully"]);
    expect(warn).toHaveBeenCalledWith(
      "The token will not be remembered across restarts:",
      "The Secret Service is not available",
    );
    expect(error).not.toHaveBeenCalled();
  });

  it("the status does not wait for a store that is still asking the user to unlock it", async () => {
    await mount();
    shell.answer("set_jwt", null);
    const unlock = deferred<null>();
    const handlers = (window as unknown as { webkit: { messageHandlers: Record<string, unknown> } }).webkit
      .messageHandlers;
    handlers.credentials = { postMessage: () => unlock.promise };
    await press("Set JWT");
    expect(statusLine()).toBe("JWT set successfully");
    unlock.resolve(null);
    await settle();
    expect(statusLine()).toBe("JWT set successfully");
    expect(warn).not.toHaveBeenCalled();
  });
});

describe("choosing the folder", () => {
  const listing = [entry("a.txt", 1), entry("sub", 1, false), entry("b.txt", 2), entry("link", 3, false), entry("c", 4)];

  it("lists the chosen folder and counts only its files", async () => {
    await mount();
    shell.answer("plugin:dialog|open", "/home/u/docs");
    shell.answer("read_directory", listing);
    await press("Select Folder");
    expect(shell.calls).toEqual([
      { cmd: "plugin:dialog|open", args: { options: { directory: true, multiple: false } } },
      { cmd: "read_directory", args: { path: "/home/u/docs" } },
    ]);
    expect(selectedFolderRow()).toBe("Selected Folder: /home/u/docs");
    expect(infoLines()).toEqual(["Found 3 files in directory"]);
    expect(statusLine()).toBe("Found 3 files");
  });

  it("a cancelled dialog leaves folder and status as they were", async () => {
    await mount();
    shell.answer("plugin:dialog|open", "/home/u/docs", null);
    shell.answer("read_directory", listing);
    await press("Select Folder");
    await press("Select Folder");
    expect(commands()).toEqual(["plugin:dialog|open", "read_directory", "plugin:dialog|open"]);
    expect(infoLines()).toEqual(["Found 3 files in directory", "No folder selected"]);
    expect(selectedFolderRow()).toBe("Selected Folder: /home/u/docs");
    expect(statusLine()).toBe("Found 3 files");
  });

  it("a failing dialog keeps the previous folder", async () => {
    await mount();
    shell.answer("plugin:dialog|open", "/home/u/docs", rejection("dialog.open not allowed"));
    shell.answer("read_directory", listing);
    await press("Select Folder");
    await press("Select Folder");
    expect(selectedFolderRow()).toBe("Selected Folder: /home/u/docs");
    expect(error).toHaveBeenCalledWith("Error selecting folder:", "dialog.open not allowed");
    expect(statusLine()).toBe("Error: dialog.open not allowed");
  });

  it("after a failed listing of a new folder a run never plans with the old folder's files", async () => {
    await mount();
    shell.answer("plugin:dialog|open", "/old", "/new");
    shell.answer(
      "read_directory",
      [entry("old.txt", 5)],
      rejection("Permission denied (os error 13)"),
      rejection("Permission denied (os error 13)"),
    );
    await press("Select Folder");
    await press("Select Folder");
    expect(selectedFolderRow()).toBe("Selected Folder: /new");
    expect(statusLine()).toBe("Error: Permission denied (os error 13)");

    await press("Start Sync");
    expect(shell.calls.slice(-1)).toEqual([{ cmd: "read_directory", args: { path: "/new" } }]);
    expect(commands()).not.toContain("encrypt_and_upload");
    expect(error).toHaveBeenLastCalledWith("Error during synchronization:", "Permission denied (os error 13)");
    expect(statusLine()).toBe("Error: Permission denied (os error 13)");
  });
});

describe("a sync run", () => {
  async function chooseFolder(files: FileEntry[]) {
    shell.answer("plugin:dialog|open", "/home/u/docs");
    shell.answer("read_directory", files);
    await press("Select Folder");
    shell.calls = [];
    info.mockClear();
  }

  it("without a folder says so and calls nothing", async () => {
    await mount();
    await press("Start Sync");
    expect(shell.calls).toEqual([]);
    expect(statusLine()).toBe("No folder selected");
  });

  it("with nothing on either side logs empty plans and completes at 100", async () => {
    await mount();
    await chooseFolder([]);
    shell.answer("read_directory", []);
    shell.answer("list_pinata_files", []);
    await press("Start Sync");
    expect(commands()).toEqual(["read_directory", "list_pinata_files"]);
    expect(shell.calls[1].args).toEqual({});
    expect(infoLines()).toEqual([
      "Invoking list_pinata_files",
      "Received 0 files from Pinata",
      "Files to upload: ",
      "Files to download: ",
      "No files to upload",
      "No files to download",
    ]);
    expect(statusLine()).toBe("Synchronization complete!");
    expect(progressRow()).toBeNull();
  });

  it("uploads then downloads one at a time, showing each file and the progress", async () => {
    await mount();
    await chooseFolder([entry("stale.txt", 1)]);
    // The run lists the folder afresh: a file added since it was chosen is seen.
    shell.answer("read_directory", [
      entry("new.txt", 30),
      entry("same.txt", 7),
      entry("sub", 99, false),
      entry("old.txt", 2),
    ]);
    // The pin named like the subfolder is left out; "notes/old.txt" is written as "old.txt".
    shell.answer("list_pinata_files", [
      pinned("same.txt", 7),
      pinned("sub", 3),
      pinned("notes/old.txt", 3),
      pinned("remote.bin", 4),
    ]);
    const gates = [deferred(), deferred(), deferred()];
    shell.answer("encrypt_and_upload", () => gates[0].promise);
    shell.answer("download_and_decrypt_file", () => gates[1].promise, () => gates[2].promise);

    await press("Start Sync");
    const seen = [];
    for (const gate of gates) {
      seen.push({ row: progressRow(), status: statusLine() });
      gate.resolve(null);
      await settle();
    }
    expect(seen).toEqual([
      { row: { status: "Uploading new.txt...", progress: 0, file: "Current file: new.txt" }, status: "Uploading new.txt..." },
      {
        row: { status: "Downloading notes/old.txt...", progress: (1 / 3) * 100, file: "Current file: notes/old.txt" },
        status: "Downloading notes/old.txt...",
      },
      {
        row: { status: "Downloading remote.bin...", progress: (2 / 3) * 100, file: "Current file: remote.bin" },
        status: "Downloading remote.bin...",
      },
    ]);
    expect(shell.calls).toEqual([
      { cmd: "read_directory", args: { path: "/home/u/docs" } },
      { cmd: "list_pinata_files", args: {} },
      { cmd: "encrypt_and_upload", args: { filePath: "/home/u/docs/new.txt" } },
      // Each download carries what the run's listing showed at its target.
      {
        cmd: "download_and_decrypt_file",
        args: { file: pinned("notes/old.txt", 3), folderPath: "/home/u/docs", localFile: entry("old.txt", 2) },
      },
      {
        cmd: "download_and_decrypt_file",
        args: { file: pinned("remote.bin", 4), folderPath: "/home/u/docs", localFile: null },
      },
    ]);
    expect(infoLines()).toEqual([
      "Invoking list_pinata_files",
      "Received 4 files from Pinata",
      'Left out of the sync: "sub" (the folder\'s entry "sub" is not a file)',
      "Files to upload: new.txt",
      "Files to download: notes/old.txt, remote.bin",
    ]);
    expect(progressRow()).toBeNull();
    expect(statusLine()).toBe("Synchronization complete!");
    expect(host.querySelector("progress")).toBeNull();
  });

  it("stops at the first rejected upload, keeping the file's name and the progress", async () => {
    await mount();
    await chooseFolder([]);
    shell.answer("read_directory", [entry("one", 2), entry("two", 2), entry("three", 2)]);
    shell.answer("list_pinata_files", [pinned("gone", 1)]);
    shell.answer("encrypt_and_upload", null, rejection("Failed to upload to Pinata: quota exceeded"), null);
    await press("Start Sync");
    expect(commands()).toEqual(["read_directory", "list_pinata_files", "encrypt_and_upload", "encrypt_and_upload"]);
    expect(progressRow()).toEqual({
      status: "Error: Failed to upload to Pinata: quota exceeded",
      progress: 25,
      file: "Current file: two",
    });
    expect(statusLine()).toBe("Error: Failed to upload to Pinata: quota exceeded");
    expect(error).toHaveBeenCalledWith("Error during synchronization:", "Failed to upload to Pinata: quota exceeded");
    expect(infoLines()).not.toContain("No files to download");
  });

  it("leaves files still being written for the next sync and goes on with the others", async () => {
    await mount();
    await chooseFolder([]);
    shell.answer("read_directory", [entry("busy.log", 5), entry("two", 5), entry("db", 5)]);
    shell.answer("list_pinata_files", [pinned("remote.bin", 4)]);
    const changed = (name: string) =>
      `File changed while it was read: /home/u/docs/${name}; it will be uploaded at the next sync`;
    shell.answer("encrypt_and_upload", rejection(changed("busy.log")), null, rejection(changed("db")));
    shell.answer("download_and_decrypt_file", null);
    await press("Start Sync");
    expect(commands()).toEqual([
      "read_directory",
      "list_pinata_files",
      "encrypt_and_upload",
      "encrypt_and_upload",
      "encrypt_and_upload",
      "download_and_decrypt_file",
    ]);
    expect(statusLine()).toBe(
      "Synchronization complete, but files still being written were left for the next sync: busy.log, db",
    );
    expect(progressRow()).toBeNull();
    expect(warn.mock.calls).toEqual([[changed("busy.log")], [changed("db")]]);
    expect(error).not.toHaveBeenCalled();
  });

  it("a refused listing ends the run before any transfer", async () => {
    await mount();
    await chooseFolder([entry("a", 1)]);
    shell.answer("read_directory", [entry("a", 1)]);
    shell.answer("list_pinata_files", rejection("JWT not set"));
    await press("Start Sync");
    expect(commands()).toEqual(["read_directory", "list_pinata_files"]);
    expect(statusLine()).toBe("Error: JWT not set");
    expect(progressRow()).toBeNull();
  });

  it("keeps the folder it started with when another is chosen meanwhile", async () => {
    await mount();
    await chooseFolder([]);
    const listed = deferred<PinataFile[]>();
    shell.answer("read_directory", [], []);
    shell.answer("list_pinata_files", () => listed.promise);
    shell.answer("download_and_decrypt_file", null);
    await press("Start Sync");
    shell.answer("plugin:dialog|open", "/elsewhere");
    await press("Select Folder");
    listed.resolve([pinned("x", 1)]);
    await settle();
    const download = shell.calls.find((call) => call.cmd === "download_and_decrypt_file");
    expect(download?.args.folderPath).toBe("/home/u/docs");
    expect(selectedFolderRow()).toBe("Selected Folder: /elsewhere");
  });
});

describe("the key", () => {
  it("is shown in the alert and nowhere else", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    await mount();
    const key = "ab".repeat(32);
    shell.answer("export_encryption_key", key);
    await press("Export Encryption Key");
    expect(shell.calls).toEqual([{ cmd: "export_encryption_key", args: {} }]);
    expect(alert).toHaveBeenCalledWith(
      "Your encryption key:\n" +
        key +
        "\n\nPlease keep this key safe and secure. You can import it on another device to synchronize files.",
    );
    expect(statusLine()).toBeNull();
    expect(JSON.stringify([...info.mock.calls, ...error.mock.calls])).not.toContain(key);
  });

  it("export without a key reports the backend's text", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    await mount();
    shell.answer("export_encryption_key", rejection("Encryption key not set"));
    await press("Export Encryption Key");
    expect(alert).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith("Error exporting key:", "Encryption key not set");
    expect(statusLine()).toBe("Error: Encryption key not set");
  });

  it("import asks for a key, keeps the panel open on errors and closes it on success", async () => {
    await mount();
    await press("Import Encryption Key");
    await press("Import Key");
    expect(shell.calls).toEqual([]);
    expect(statusLine()).toBe("Encryption key is required");
    expect(host.querySelector(".modal")).not.toBeNull();

    shell.answer("import_encryption_key", rejection("Invalid key: Odd number of digits"), null);
    await type("Enter your encryption key", " abc");
    await press("Import Key");
    expect(shell.calls).toEqual([{ cmd: "import_encryption_key", args: { keyHex: " abc" } }]);
    expect(error).toHaveBeenCalledWith("Error importing key:", "Invalid key: Odd number of digits");
    expect(statusLine()).toBe("Error: Invalid key: Odd number of digits");
    expect(field("Enter your encryption key")!.value).toBe(" abc");

    await type("Enter your encryption key", "00ff");
    await press("Import Key");
    expect(shell.calls[1]).toEqual({ cmd: "import_encryption_key", args: { keyHex: "00ff" } });
    expect(statusLine()).toBe("Encryption key imported successfully");
    expect(host.querySelector(".modal")).toBeNull();
    await press("Import Encryption Key");
    expect(field("Enter your encryption key")!.value).toBe("");
  });
});
