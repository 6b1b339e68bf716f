import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, test } from "vitest";

const PAGE = path.dirname(new URL(import.meta.url).pathname);

/** The page's own sources, tests left out: a class only a test names is still a dead rule. */
function pageSources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const at = path.join(folder, entry.name);
    if (entry.isDirectory()) return ["node_modules", "bench", "testing"].includes(entry.name) ? [] : pageSources(at);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [readFileSync(at, "utf8")] : [];
  });
}

/** Every stylesheet of the page: the base one and each view's beside its view. */
function stylesheets(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const at = path.join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === "node_modules" ? [] : stylesheets(at);
    return entry.name.endsWith(".css") ? [at] : [];
  });
}

/** The class names a stylesheet's selectors use. */
function selectorClasses(css: string): Set<string> {
  const rules = css.replace(/\/\*[\s\S]*?\*\//g, "").replace(/url\([^)]*\)/g, "");
  // Only selectors: the text before each block's opening brace, declarations left out.
  const selectors = [...rules.matchAll(/([^{}]+)\{/g)].map((match) => match[1] ?? "");
  return new Set(
    selectors.flatMap((selector) => [...selector.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1] ?? "")),
  );
}

/**
 * Whether `name` can come out of `sources`: written whole as a word, or made from a prefix that a
 * template writes before a value (`b-${colour}` gives b-red, b-amber, …; `set-api-tool-${state}`
 * gives set-api-tool-pending).
 */
function classIsWritten(name: string, sources: string): boolean {
  const whole = new RegExp(`(?<![\\w-])${name.replace(/[-]/g, "\\-")}(?![\\w-])`);
  if (whole.test(sources)) return true;
  return [...name.matchAll(/-/g)].some(({ index }) => sources.includes(`${name.slice(0, index + 1)}\${`));
}

/** Each rule's selectors (one by one, spaces made single) with its declarations' text. */
function rulesOf(css: string): { selectors: string[]; declarations: string }[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  // Innermost blocks only: an at-rule's own braces never match.
  return [...text.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((match) => ({
    selectors: (match[1] ?? "").split(",").map((selector) => selector.trim().replace(/\s+/g, " ")),
    declarations: match[2] ?? "",
  }));
}

describe("the stylesheet's classes", () => {
  test.each([
    ["a class written whole", "strip", 'class="strip warn"', true],
    ["a class made from a template's prefix", "b-amber", "class={`edge b-${colour}`}", true],
    ["a modifier made from its block's name", "set-api-tool-pending", "`set-api-tool set-api-tool-${state}`", true],
    ["a class only part of another word", "level", 'class="levels"', false],
    ["a class nobody writes", "capstrip", 'class="strip"', false],
  ])("%s", (_, name, sources, written) => {
    expect(classIsWritten(name, sources)).toBe(written);
  });

  test("selectors are read apart from declarations and comments", () => {
    const css = "/* .old */ .a .b, .c:hover > .d { background: url(x.png); width: 1.5em } @media (x) { .e { } }";
    expect([...selectorClasses(css)].sort()).toEqual(["a", "b", "c", "d", "e"]);
  });

  // Pruning a selector from the end of a list leaves the list open to the next rule: the title
  // bar's buttons then took the panel name's type size (and widened the bar past the window) and
  // lost their place outside the drag region.
  test.each([".head button", ".head .chip"])(
    "%s takes presses inside the draggable title bar, at the panel's type size",
    (selector) => {
      const rules = rulesOf(readFileSync(path.join(PAGE, "styles.css"), "utf8")).filter((rule) =>
        rule.selectors.includes(selector),
      );
      const declarations = rules.map((rule) => rule.declarations).join(";");
      expect(declarations).toMatch(/(^|[\s;])app-region:\s*no-drag/);
      expect(declarations).not.toMatch(/font-(size|weight)/);
    },
  );

  test("every rule styles something a view draws", () => {
    const sources = pageSources(PAGE).join("\n");
    const sheets = stylesheets(PAGE);
    expect(sheets.map((sheet) => path.relative(PAGE, sheet))).toContain("styles.css");
    const dead = sheets.flatMap((sheet) =>
      [...selectorClasses(readFileSync(sheet, "utf8"))]
        .filter((name) => !classIsWritten(name, sources))
        .map((name) => `${path.relative(PAGE, sheet)}: .${name}`),
    );
    expect(dead).toEqual([]);
  });

  test("each view's stylesheet is imported by a module of its view, so the build takes it in", () => {
    const unimported = stylesheets(PAGE)
      .filter((sheet) => path.dirname(sheet) !== PAGE)
      .filter((sheet) => {
        const name = path.basename(sheet);
        const view = path.dirname(sheet);
        const modules = [view, path.dirname(view)].flatMap((folder) =>
          readdirSync(folder)
            .filter((file) => file.endsWith(".tsx") && !file.endsWith(".test.tsx"))
            .map((file) => readFileSync(path.join(folder, file), "utf8")),
        );
        return !modules.some((text) => new RegExp(`^import "\\./(\\w+/)?${name}";$`, "m").test(text));
      });
    expect(unimported).toEqual([]);
  });
});
