/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// The built page is embedded into the program from ../dist; the window serves it from its own
// scheme, so nothing here needs a dev server of ours.
export default defineConfig({
  esbuild: {
    jsx: "automatic",
    jsxImportSource: "preact",
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
  },
  test: {
    environment: "happy-dom",
  },
});
