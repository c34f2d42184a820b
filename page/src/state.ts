// The records the backend answers, as the page receives them.

export interface FileEntry {
  name: string;
  path: string;
  is_file: boolean;
  modified: number;
  size: number;
}

export interface PinataFile {
  name: string;
  cid: string;
  modified: number;
}
