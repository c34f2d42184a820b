import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "./App";

// One line per visible block of the page: its tag, its classes and the texts and controls inside,
// so the test reads the layout top to bottom as a user sees it.
function describeBlock(element: Element): string {
  const classes = element.getAttribute("class");
  const parts = Array.from(element.querySelectorAll("p, button, input, progress, h1, h3")).map((child) => {
    if (child instanceof HTMLInputElement) {
      return `input[${child.type}|${child.placeholder}]`;
    }
    if (child.tagName === "PROGRESS") {
      return "progress";
    }
    return `${child.tagName.toLowerCase()}:${child.textContent}`;
  });
  const own = element.matches("p, h1, h3") ? `:${element.textContent}` : "";
  return `${element.tagName.toLowerCase()}${classes ? "." + classes : ""}${own}${parts.length ? " " + parts.join(" ") : ""}`;
}

const startLayout = [
  "h1:Orvessa",
  "div p:Enter your pinata JWT to start synchronizing files with the cloud.",
  "div.row input[password|Pinata JWT] button:Set JWT",
  "div.row",
  "h3:Encrypt and Sync",
  "div.row button:Select Folder p:to sync with the pinata account and button:Start Sync",
  "div.row",
  "h3:Encryption Config",
  "p:If you want to sync another device with this files export the encryption key and import on that device",
  "div.row button:Export Encryption Key button:Import Encryption Key",
];

describe("the page layout", () => {
  let host: HTMLElement;

  beforeEach(() => {
    host = document.createElement("div");
    document.body.appendChild(host);
    act(() => render(<App />, host));
  });

  afterEach(() => {
    act(() => render(null, host));
    host.remove();
  });

  function blocks(): string[] {
    const container = host.querySelector("main.container");
    expect(container).not.toBeNull();
    return Array.from(container!.children).map(describeBlock);
  }

  function button(text: string): HTMLButtonElement {
    const found = Array.from(host.querySelectorAll("button")).find((b) => b.textContent === text);
    expect(found, `button "${text}"`).toBeDefined();
    return found!;
  }

  it("shows only the fixed rows at start, in order, with every text", () => {
    expect(blocks()).toEqual(startLayout);
    expect(host.querySelector(".modal")).toBeNull();
    expect(host.querySelector("progress")).toBeNull();
  });

  it("gives buttons no type and no disabled state, outside any form", () => {
    for (const b of Array.from(host.querySelectorAll("button"))) {
      expect(b.hasAttribute("type")).toBe(false);
      expect(b.disabled).toBe(false);
      expect(b.closest("form")).toBeNull();
    }
  });

  it("opens the key panel below the key buttons and keeps the typed key when cancelled", () => {
    act(() => button("Import Encryption Key").click());
    expect(blocks()).toEqual([
      ...startLayout,
      "div.modal input[password|Enter your encryption key] button:Import Key button:Cancel",
    ]);
    expect(host.querySelector(".modal > .modal-content > input")).not.toBeNull();

    // Pressing the open button again changes nothing.
    act(() => button("Import Encryption Key").click());
    expect(host.querySelectorAll(".modal")).toHaveLength(1);

    const field = host.querySelector<HTMLInputElement>(".modal input")!;
    act(() => {
      field.value = "00ff";
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    act(() => button("Cancel").click());
    expect(host.querySelector(".modal")).toBeNull();
    expect(blocks()).toEqual(startLayout);

    act(() => button("Import Encryption Key").click());
    expect(host.querySelector<HTMLInputElement>(".modal input")!.value).toBe("00ff");
  });

  it("keeps what is typed into the token field", () => {
    const field = host.querySelector<HTMLInputElement>('input[placeholder="Pinata JWT"]')!;
    act(() => {
      field.value = "  token with spaces ";
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(field.value).toBe("  token with spaces ");
    expect(blocks()).toEqual(startLayout);
  });
});
