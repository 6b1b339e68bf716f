import { defineConfig } from "vitest/config";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import panel from "./panel-constants.json";

const here = fileURLToPath(new URL(".", import.meta.url));

/** The pictures keep their names in the built page (views refer to them as "art/…", "logos/…"). */
function pictures(): Plugin {
  const folder = (name: string): string[] => readdirSync(join(here, name)).map((file) => `${name}/${file}`);
  return {
    name: "zul-pictures",
    apply: "build",
    generateBundle() {
      for (const fileName of ["favicon.png", "zul-mark.png", ...folder("art"), ...folder("logos")]) {
        this.emitFile({ type: "asset", fileName, source: readFileSync(join(here, fileName)) });
      }
    },
  };
}

const CONSTANTS_CSS = "virtual:panel-constants.css";

/** The handle's look from panel-constants.json (the shell draws it from the same file), as CSS variables. */
function panelConstants(): Plugin {
  const { handle } = panel;
  return {
    name: "zul-panel-constants",
    resolveId: (id) => (id === CONSTANTS_CSS ? `\0${CONSTANTS_CSS}` : undefined),
    load: (id) =>
      id === `\0${CONSTANTS_CSS}`
        ? `:root {
  --handle-width: ${handle.width}px;
  --handle-height: ${handle.height}px;
  --handle-hover-width: ${handle.hoverWidth}px;
  --handle-pulse-height: ${handle.pulseHeight}px;
  --handle-pulse: ${handle.pulseSeconds}s;
  --handle-pulse-lowest: ${handle.pulseLowest};
}
`
        : undefined,
  };
}

export default defineConfig({
  root: here,
  base: "./",
  plugins: [pictures(), panelConstants()],
  // Elements as Preact's own `h(type, props, ...children)` calls: the automatic runtime's
  // `jsx(type, { ...props, children: [...] })` form makes a larger script of the same elements.
  // Their types still come from tsconfig's react-jsx setting.
  esbuild: {
    jsx: "transform",
    jsxFactory: "preact.h",
    jsxFragment: "preact.Fragment",
    jsxInject: `import * as preact from "preact"`,
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // One script and one stylesheet: the shell embeds a handful of files.
    cssCodeSplit: false,
    modulePreload: false,
    assetsInlineLimit: 0,
    // Terser packs the script smaller than esbuild does. The web views the page runs in
    // (WebKitGTK, WebView2) have none of the Safari 10 faults it works round unless told.
    minify: "terser",
    terserOptions: { safari10: false, compress: { passes: 2 } },
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**"],
    setupFiles: ["testing/setup.ts"],
  },
});
