import { readFileSync } from "node:fs";

// Where the page's styles live: desktop/page/styles.css holds the tokens, the theme, the frame and
// the shared pieces; each view keeps its own stylesheet beside it, and its classes begin with the
// view's prefix. A view's stylesheet may also name the base's classes (a view refines a shared
// piece: `.approval.appr-unseen`), never another view's.
const PAGE = "desktop/page";
const VIEWS = {
  "conversation/chat": "chat",
  "conversation/directory": "dir",
  "conversation/routed": "md",
  "conversation/voice": "voice",
  "conversation/vscode": "vs",
  "conversation/webchat": "webchat",
  "frame/activity": "act",
  "frame/approvals": "appr",
  "frame/home": "home",
  "frame/settings": "set",
  "frame/work": "work",
  "workbench/code": "code",
  "workbench/devices": "dev",
  "workbench/files": "files",
  "workbench/freelancer": "fl",
  "workbench/more": "more",
  "workbench/pairing": "pair",
  "workbench/skills": "skill",
  "workbench/web": "web",
};

const NAME = "[a-z][a-z0-9]*(?:-[a-z0-9]+)*";
const prefixes = Object.values(VIEWS).join("|");
// The base's own classes: lower-case words joined by hyphens, none of them in a view's family.
const baseClass = `(?!(?:${prefixes})-|(?:webchat|dir)$)${NAME}`;
const baseClasses = [
  ...new Set(
    [
      ...readFileSync(`${PAGE}/styles.css`, "utf8")
        .replace(/\/\*[\s\S]*?\*\//g, "")
        .matchAll(/([^{}]+)\{/g),
    ]
      .flatMap(([, selector]) => [...selector.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map(([, name]) => name))
      .filter((name) => new RegExp(`^${baseClass}$`).test(name)),
  ),
];

export default {
  rules: {
    "selector-class-pattern": [
      `^${baseClass}$`,
      { message: (name) => `${name}: a base class may not begin with a view's prefix` },
    ],
  },
  overrides: Object.entries(VIEWS).map(([folder, prefix]) => ({
    files: [`${PAGE}/${folder}/*.css`],
    rules: {
      "selector-class-pattern": [
        `^(?:${prefix}(?:-[a-z0-9]+)*|${baseClasses.join("|")})$`,
        { message: (name) => `${name}: a class of this view begins with ${prefix}-, or is one of the base's` },
      ],
    },
  })),
};
