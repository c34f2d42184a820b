import { useEffect, useState } from "preact/hooks";
import { invoke, openFolderDialog } from "./bridge";
import { readRemembered, remember } from "./credentials";
import type { FileEntry, PinataFile } from "./state";
import { leftOutLine, listedFileAt, planSync } from "./syncPlan";

// The key under which the last token that the backend accepted is remembered.
const rememberedTokenKey = "pinata_jwt";

const keyNotice =
  "Please keep this key safe and secure. You can import it on another device to synchronize files.";

// The backend's answer for a file that changed during every read of an upload: the run leaves it
// for the next one and goes on, since a file written all the time would otherwise stop every run.
const changedWhileReadPrefix = "File changed while it was read: ";

// The status at the end of a run, naming the files left for the next one.
function completeStatus(leftForNextRun: string[]): string {
  if (leftForNextRun.length === 0) {
    return "Synchronization complete!";
  }
  const left = leftForNextRun.join(", ");
  return "Synchronization complete, but files still being written were left for the next sync: " + left;
}

// A rejection's plain text: the bridge rethrows texts, anything else is shown as it prints.
function errorText(error: unknown): string {
  if (typeof error === "string") {
    return error;
  }
  return error instanceof Error ? error.message : String(error);
}

// The page's single component: its state, the layout that shows it and one flow per button.
export function App() {
  const [jwt, setJwtText] = useState("");
  const [selectedFolder, setSelectedFolder] = useState("");
  const [localFiles, setLocalFiles] = useState<FileEntry[]>([]);
  const [status, setStatus] = useState("");
  const [progress, setProgress] = useState(0);
  const [currentFile, setCurrentFile] = useState<string | null>(null);
  const [keyInput, setKeyInput] = useState("");
  const [showImport, setShowImport] = useState(false);

  // Once, at first show: fill in the remembered token. It is not sent to the backend, and a value
  // typed in the meantime is kept.
  useEffect(() => {
    void readRemembered(rememberedTokenKey).then((remembered) => {
      if (remembered) {
        setJwtText((typed) => (typed === "" ? remembered : typed));
      }
    });
  }, []);

  async function setJwt() {
    const token = jwt;
    try {
      await invoke("set_jwt", { jwt: token });
    } catch (error) {
      console.error("Error setting JWT:", error);
      setStatus("Error: " + errorText(error));
      return;
    }
    // The backend holds the token now, whatever the store answers (it may first ask the user to
    // unlock it), so the status says so at once.
    console.info("JWT set successfully");
    setStatus("JWT set successfully");
    try {
      await remember(rememberedTokenKey, token);
    } catch (error) {
      console.warn("The token will not be remembered across restarts:", errorText(error));
    }
  }

  async function selectFolder() {
    try {
      const folder = await openFolderDialog();
      if (folder === null || folder === undefined) {
        console.info("No folder selected");
        return;
      }
      // The new folder shows at once; until its listing succeeds it has no entries, so nothing
      // is ever planned against the previous folder's files.
      setSelectedFolder(folder);
      setLocalFiles([]);
      const entries = await invoke<FileEntry[]>("read_directory", { path: folder });
      const files = entries.filter((entry) => entry.is_file);
      setLocalFiles(files);
      console.info("Found " + files.length + " files in directory");
      setStatus("Found " + files.length + " files");
    } catch (error) {
      console.error("Error selecting folder:", error);
      setStatus("Error: " + errorText(error));
    }
  }

  // The run keeps the folder it started with. It lists that folder afresh, so files changed or
  // written since it was chosen (by a download, say) are planned as they stand now.
  async function startSync() {
    const folder = selectedFolder;
    if (!folder) {
      setStatus("No folder selected");
      return;
    }
    setProgress(0);
    setStatus("Fetching file list from Pinata...");
    try {
      const entries = await invoke<FileEntry[]>("read_directory", { path: folder });
      console.info("Invoking list_pinata_files");
      const pins = await invoke<PinataFile[]>("list_pinata_files");
      console.info("Received " + pins.length + " files from Pinata");

      const plan = planSync(entries, pins);
      // Left out rather than tried: it would fail this run and every later one.
      for (const item of plan.leftOut) {
        console.info(leftOutLine(item));
      }
      console.info("Files to upload: " + plan.uploads.map((entry) => entry.name).join(", "));
      console.info("Files to download: " + plan.downloads.map((pin) => pin.name).join(", "));
      const total = plan.uploads.length + plan.downloads.length;
      let done = 0;
      const leftForNextRun: string[] = [];

      if (plan.uploads.length === 0) {
        console.info("No files to upload");
      }
      for (const entry of plan.uploads) {
        setCurrentFile(entry.name);
        setStatus("Uploading " + entry.name + "...");
        try {
          await invoke("encrypt_and_upload", { filePath: entry.path });
        } catch (error) {
          const text = errorText(error);
          if (!text.startsWith(changedWhileReadPrefix)) {
            throw error;
          }
          console.warn(text);
          leftForNextRun.push(entry.name);
        }
        done += 1;
        setProgress((done / total) * 100);
      }

      if (plan.downloads.length === 0) {
        console.info("No files to download");
      }
      // Each download is told what the listing showed at its target, so that a file saved since
      // is left as saved.
      const listedAt = listedFileAt(entries);
      for (const pin of plan.downloads) {
        setCurrentFile(pin.name);
        setStatus("Downloading " + pin.name + "...");
        await invoke("download_and_decrypt_file", { file: pin, folderPath: folder, localFile: listedAt(pin) });
        done += 1;
        setProgress((done / total) * 100);
      }

      setStatus(completeStatus(leftForNextRun));
      setCurrentFile(null);
      setProgress(100);
    } catch (error) {
      // Transfers already made stand; the progress row keeps the file that failed.
      console.error("Error during synchronization:", error);
      setStatus("Error: " + errorText(error));
    }
  }

  // The key goes to the alert only, never to the developer log.
  async function exportKey() {
    try {
      const key = await invoke<string>("export_encryption_key");
      window.alert("Your encryption key:\n" + key + "\n\n" + keyNotice);
    } catch (error) {
      console.error("Error exporting key:", error);
      setStatus("Error: " + errorText(error));
    }
  }

  async function importKey() {
    const keyHex = keyInput;
    if (keyHex === "") {
      setStatus("Encryption key is required");
      return;
    }
    try {
      await invoke("import_encryption_key", { keyHex });
      setStatus("Encryption key imported successfully");
      setShowImport(false);
      setKeyInput("");
    } catch (error) {
      // The panel stays open with the text, so it can be corrected.
      console.error("Error importing key:", error);
      setStatus("Error: " + errorText(error));
    }
  }

  function openImport() {
    setShowImport(true);
  }

  // Closing keeps the typed text, so it shows again when the panel is reopened.
  function cancelImport() {
    setShowImport(false);
  }

  return (
    <main class="container">
      <h1>Orvessa</h1>

      <div>
        <p>Enter your pinata JWT to start synchronizing files with the cloud.</p>
      </div>

      <div class="row">
        <input
          type="password"
          placeholder="Pinata JWT"
          value={jwt}
          onInput={(event) => setJwtText(event.currentTarget.value)}
        />
        <button onClick={setJwt}>Set JWT</button>
      </div>

      <div class="row"></div>

      <h3>Encrypt and Sync</h3>
      <div class="row">
        <button onClick={selectFolder}>Select Folder</button>
        <p>to sync with the pinata account and</p>
        <button onClick={startSync}>Start Sync</button>
      </div>

      {selectedFolder && (
        <div class="row">
          <p>Selected Folder: {selectedFolder}</p>
        </div>
      )}

      {currentFile && (
        <div class="row">
          <p>{status}</p>
          <progress value={progress} max="100" />
          <p>Current file: {currentFile}</p>
        </div>
      )}

      {status && (
        <div class="row">
          <p>{status}</p>
        </div>
      )}

      <div class="row"></div>

      <h3>Encryption Config</h3>
      <p>
        If you want to sync another device with this files export the encryption key and import on that device
      </p>
      <div class="row">
        <button onClick={exportKey}>Export Encryption Key</button>
        <button onClick={openImport}>Import Encryption Key</button>
      </div>

      {showImport && (
        <div class="modal">
          <div class="modal-content">
            <input
              type="password"
              placeholder="Enter your encryption key"
              value={keyInput}
              onInput={(event) => setKeyInput(event.currentTarget.value)}
            />
            <button onClick={importKey}>Import Key</button>
            <button onClick={cancelImport}>Cancel</button>
          </div>
        </div>
      )}
    </main>
  );
}
