// The records the backend answers, as the page receives them.

export interface FileEntry {
  name: string;
  path: string;
  is_file: boolean;
  modified: number;
  size: number;
  // Changes with any save, even one that keeps the size and the time; handed back with a download.
  version: string;
}

export interface PinataFile {
  name: string;
  cid: string;
  modified: number;
}
