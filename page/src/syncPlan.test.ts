import { describe, expect, it } from "vitest";
import type { FileEntry, PinataFile } from "./state";
import { planSync } from "./syncPlan";

function file(name: string, modified: number, is_file = true): FileEntry {
  return { name, path: `/data/${name}`, is_file, modified };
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
    title: "folders and other entries do not count as local files",
    local: [file("photos", 500, false), file("notes", 1)],
    pins: [pin("photos", 2), pin("notes", 1)],
    uploads: [],
    downloads: ["cid-photos-2"],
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
  it.each(cases)("$title", ({ local, pins, uploads, downloads }) => {
    const plan = planSync(local, pins);
    expect(plan.uploads.map((entry) => entry.path)).toEqual(uploads);
    expect(plan.downloads.map((p) => p.cid)).toEqual(downloads);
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
    expect(planSync(local, pins)).toEqual({ uploads: [], downloads: [] });
  });
});
