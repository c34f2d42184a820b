import { afterEach, describe, expect, it } from "vitest";
import { invoke, openFolderDialog } from "./bridge";

type Handler = { postMessage(message: unknown): Promise<unknown> };

function installHandler(handler: Handler) {
  (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { invoke: handler } };
}

describe("the command bridge", () => {
  afterEach(() => {
    delete (window as unknown as { webkit?: unknown }).webkit;
  });

  it("posts the name and the argument object and resolves with the answer", async () => {
    const sent: unknown[] = [];
    installHandler({
      postMessage: async (message) => {
        sent.push(message);
        return [{ name: "a.txt", cid: "Qm1", modified: 7 }];
      },
    });
    await expect(invoke("list_pinata_files")).resolves.toEqual([{ name: "a.txt", cid: "Qm1", modified: 7 }]);
    await expect(invoke("set_jwt", { jwt: " x " })).resolves.toEqual([{ name: "a.txt", cid: "Qm1", modified: 7 }]);
    expect(sent).toEqual([
      { cmd: "list_pinata_files", args: {} },
      { cmd: "set_jwt", args: { jwt: " x " } },
    ]);
  });

  it("rethrows a rejection as its plain text", async () => {
    installHandler({ postMessage: () => Promise.reject(new Error("Command nope not found")) });
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("asks the shell's dialog plug-in for one folder", async () => {
    const sent: unknown[] = [];
    installHandler({
      postMessage: async (message) => {
        sent.push(message);
        return null;
      },
    });
    await expect(openFolderDialog()).resolves.toBeNull();
    expect(sent).toEqual([{ cmd: "plugin:dialog|open", args: { options: { directory: true, multiple: false } } }]);
  });

  it("rejects with a text when no bridge is present", async () => {
    await expect(invoke("set_jwt", { jwt: "" })).rejects.toBeTypeOf("string");
  });
});
