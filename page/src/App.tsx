import { useState } from "preact/hooks";
import type { FileEntry } from "./state";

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

  // The flows that talk to the backend come with the page's flows; until then their buttons do
  // nothing.
  async function setJwt() {}
  async function selectFolder() {}
  async function startSync() {}
  async function exportKey() {}
  async function importKey() {}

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
