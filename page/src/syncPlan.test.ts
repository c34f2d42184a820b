import { describe, expect, it } from "vitest";
import type { FileEntry, PinataFile } from "./state";
import { leftOutLine, listedFileAt, planSync, writtenName } from "./syncPlan";

function file(name: string, modified: number, is_file = true): FileEntry {
  return { name, path: `/data/${name}`, is_file, modified, size: 3, version: "v" };
}

function pin(name: string, modified: number, cid = `cid-${name}-${modified}`): PinataFile {
  return { name, cid, modified };
}

interface Case {
  title: string;
  local: FileEntry[];
  pins: PinataFile[];
  uploads: string[]; // local paths, in plan order
  downloads: string[]; // cids, in plan order
  leftOut?: string[]; // the log lines, in order
}

const cases: Case[] = [
  { title: "nothing on either side", local: [], pins: [], uploads: [], downloads: [] },
  {
    title: "equal times move nothing",
    local: [file("a.txt", 100)],
    pins: [pin("a.txt", 100)],
    uploads: [],
    downloads: [],
  },
  {
    title: "a file without a pin goes up, a pin without a file comes down",
    local: [file("only-here", 5)],
    pins: [pin("only-there", 5)],
    uploads: ["/data/only-here"],
    downloads: ["cid-only-there-5"],
  },
  {
    title: "the strictly newer side wins, one second is enough",
    local: [file("up", 11), file("down", 10)],
    pins: [pin("up", 10), pin("down", 11)],
    uploads: ["/data/up"],
    downloads: ["cid-down-11"],
  },
  {
    title: "the newest pin is the reference wherever it is listed (newest first)",
    local: [file("a", 50)],
    pins: [pin("a", 90), pin("a", 10)],
    uploads: [],
    downloads: ["cid-a-90"],
  },
  {
    title: "the newest pin is the reference wherever it is listed (oldest first)",
    local: [file("a", 50)],
    pins: [pin("a", 10), pin("a", 90)],
    uploads: [],
    downloads: ["cid-a-90"],
  },
  {
    title: "a local file newer than an old pin but older than the newest is not uploaded",
    local: [file("a", 50)],
    pins: [pin("a", 40), pin("a", 60)],
    uploads: [],
    downloads: ["cid-a-60"],
  },
  {
    title: "several pins newer than the file: only the newest comes down, once",
    local: [file("a", 1)],
    pins: [pin("a", 5), pin("a", 7), pin("a", 6)],
    uploads: [],
    downloads: ["cid-a-7"],
  },
  {
    title: "among equally new pins the first listed is the reference",
    local: [],
    pins: [pin("a", 7, "first"), pin("a", 7, "second")],
    uploads: [],
    downloads: ["first"],
  },
  {
    title: "a file newer than every pin goes up and nothing comes down",
    local: [file("a", 99)],
    pins: [pin("a", 10), pin("a", 20)],
    uploads: ["/data/a"],
    downloads: [],
  },
  {
    title: "names are exact text: case and spacing count",
    local: [file("Report.txt", 1), file("report.txt ", 1)],
    pins: [pin("report.txt", 1)],
    uploads: ["/data/Report.txt", "/data/report.txt "],
    downloads: ["cid-report.txt-1"],
  },
  {
    title: "a pin named like a folder or another non-file entry is left out, whatever its time",
    local: [file("photos", 1, false), file("link", 1, false), file("notes", 1)],
    pins: [pin("photos", 2), pin("notes", 1), pin("old/link", 9), pin("link", 5)],
    uploads: [],
    downloads: [],
    leftOut: [
      'Left out of the sync: "photos" (the folder\'s entry "photos" is not a file)',
      'Left out of the sync: "old/link" (the folder\'s entry "link" is not a file)',
    ],
  },
  {
    title: "a pin is planned under the name it is written to",
    local: [file("b", 5), file("c", 5)],
    pins: [pin("a/b", 5), pin("/x/y/c/", 9), pin("d/.", 1), pin("deep/er/e", 2)],
    uploads: [],
    downloads: ["cid-/x/y/c/-9", "cid-d/.-1", "cid-deep/er/e-2"],
  },
  {
    title: "pins written to one file are judged together: only the newest comes down",
    local: [],
    pins: [pin("b", 7), pin("a/b", 9), pin("z/b", 8)],
    uploads: [],
    downloads: ["cid-a/b-9"],
  },
  {
    title: "a local file newer than every pin written to its name goes up under its own name",
    local: [file("b", 8)],
    pins: [pin("a/b", 7), pin("x/b", 6)],
    uploads: ["/data/b"],
    downloads: [],
  },
  {
    title: "a pin without a name to write is left out",
    local: [],
    pins: [pin("", 1), pin(".", 1), pin("..", 1), pin("/", 1), pin("a/..", 1), pin("./", 1), pin("ok", 1)],
    uploads: [],
    downloads: ["cid-ok-1"],
    leftOut: [
      'Left out of the sync: "" (the pinned name has no file name to write)',
      'Left out of the sync: "." (the pinned name has no file name to write)',
      'Left out of the sync: ".." (the pinned name has no file name to write)',
      'Left out of the sync: "/" (the pinned name has no file name to write)',
      'Left out of the sync: "a/.." (the pinned name has no file name to write)',
      'Left out of the sync: "./" (the pinned name has no file name to write)',
    ],
  },
  {
    title: "a pin written under the name of a download's temporary file is left out",
    local: [],
    pins: [pin(".a.txt.orvessa-0a1b2c3d4e5f", 5), pin("d/.b.orvessa-vvvvvvvvvvvv", 5), pin(".a.txt.orvessa-0a1b", 5)],
    uploads: [],
    downloads: ["cid-.a.txt.orvessa-0a1b-5"],
    leftOut: [
      'Left out of the sync: ".a.txt.orvessa-0a1b2c3d4e5f" (its name is that of a download\'s temporary file)',
      'Left out of the sync: "d/.b.orvessa-vvvvvvvvvvvv" (its name is that of a download\'s temporary file)',
    ],
  },
  {
    title: "a local file whose name is not valid UTF-8 is left out, and so is a pin of that name",
    local: [file("bad\uFFFDname", 9), file("good", 9)],
    pins: [pin("bad\uFFFDname", 20), pin("elsewhere", 1)],
    uploads: ["/data/good"],
    downloads: ["cid-elsewhere-1"],
    leftOut: [
      'Left out of the sync: "bad\uFFFDname" (its name is not valid UTF-8)',
      'Left out of the sync: "bad\uFFFDname" (the local file "bad\uFFFDname" is left out)',
    ],
  },
  {
    title: "a pin from before 1970 (listed at 0) and a file from before 1970 are in step",
    local: [file("old", 0)],
    pins: [pin("old", 0)],
    uploads: [],
    downloads: [],
  },
  {
    title: "a name listed twice locally: the later entry decides the download",
    local: [{ ...file("a", 100), path: "/data/first" }, { ...file("a", 1), path: "/data/second" }],
    pins: [pin("a", 50)],
    uploads: ["/data/first"],
    downloads: ["cid-a-50"],
  },
  {
    title: "plan order follows the folder's order and the pin list's order",
    local: [file("c", 9), file("a", 9), file("b", 9)],
    pins: [pin("z", 1), pin("x", 1), pin("c", 1), pin("y", 1)],
    uploads: ["/data/c", "/data/a", "/data/b"],
    downloads: ["cid-z-1", "cid-x-1", "cid-y-1"],
  },
];

describe("the sync plan", () => {
  it.each(cases)("$title", ({ local, pins, uploads, downloads, leftOut = [] }) => {
    const plan = planSync(local, pins);
    expect(plan.uploads.map((entry) => entry.path)).toEqual(uploads);
    expect(plan.downloads.map((p) => p.cid)).toEqual(downloads);
    expect(plan.leftOut.map(leftOutLine)).toEqual(leftOut);
  });

  it("hands back the listed pin objects untouched, for the download call", () => {
    const listed = [pin("a", 3)];
    const plan = planSync([], listed);
    expect(plan.downloads[0]).toBe(listed[0]);
  });

  it("a second plan after the run's transfers moves nothing", () => {
    // The state a completed run leaves: each uploaded file pinned at or after its time, each
    // downloaded file written with its pin's time.
    const local = [file("a", 10), file("b", 20)];
    const pins = [pin("b", 20), pin("a", 10), pin("a", 3)];
    expect(planSync(local, pins)).toEqual({ uploads: [], downloads: [], leftOut: [] });
  });
});

describe("the listed file where a pin is written", () => {
  it("is the regular file of the written name, the later of two, or null", () => {
    const later = { ...file("b", 2), path: "/data/later" };
    const at = listedFileAt([file("b", 1), later, file("sub", 5, false), file("c", 3)]);
    expect(at(pin("a/b", 9))).toBe(later);
    expect(at(pin("c", 9))).toEqual(file("c", 3));
    expect(at(pin("sub", 9))).toBeNull();
    expect(at(pin("missing", 9))).toBeNull();
    expect(at(pin("..", 9))).toBeNull();
  });
});

describe("the name a pin is written under", () => {
  it.each([
    ["a.txt", "a.txt"],
    ["a/b", "b"],
    ["/abs/path/c.txt", "c.txt"],
    ["dir/", "dir"],
    ["dir//", "dir"],
    ["a/b/.", "b"],
    ["a/b/./", "b"],
    ["a/./b", "b"],
    ["a/b/./.", "b"],
    ["...", "..."],
    [".hidden", ".hidden"],
    ["a\\b", "a\\b"],
    ["", null],
    [".", null],
    ["..", null],
    ["/", null],
    ["//", null],
    ["a/..", null],
    ["/.", null],
    ["./.", null],
  ])("%j is written as %j", (name, written) => {
    expect(writtenName(name)).toBe(written);
  });
});
