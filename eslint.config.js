import js from "@eslint/js";
import tseslint from "typescript-eslint";

// Rooms and their doors: what each part may import. Later entries for the same files replace
// earlier ones, so each group lists every pattern that holds for it.
const outsideRooms = [
  { regex: "^\\.\\.?/.*control-plane/src/", message: "Use the simulator's exports (@zul/control-plane/…)." },
  { regex: "^\\.\\.?/(.*/)?(e2e|test-support)/", message: "Import the test support by name (@zul/test-support/…)." },
];
const clientRoom = [
  ...outsideRooms,
  {
    group: ["**/kit/**", "**/frame/**", "**/conversation/**", "**/workbench/**"],
    message: "client/ sits below the views: it imports none of them.",
  },
];
const kitRoom = [
  ...outsideRooms,
  {
    group: ["**/frame/**", "**/conversation/**", "**/workbench/**"],
    message: "kit/ sits below the views: it imports only client/ and itself.",
  },
];
const viewRooms = [
  ...outsideRooms,
  {
    group: ["**/client/api"],
    importNames: ["request", "requestAs"],
    message: "Name the endpoint in client/contract.ts and use ask/tell.",
  },
  { regex: "/frame/(views|PanelFrame)$", message: "The frame imports the views, not the other way round." },
];
const restrict = (patterns) => ({ "no-restricted-imports": ["error", { patterns }] });

export default tseslint.config(
  { ignores: ["**/node_modules/", "build/", "desktop/dist/", "control-plane/dist/", "e2e/artifacts/"] },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    files: ["**/*.{ts,tsx}"],
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      ...restrict(outsideRooms),
    },
  },
  { files: ["desktop/page/client/**/*.{ts,tsx}"], ignores: ["**/*.test.{ts,tsx}"], rules: restrict(clientRoom) },
  { files: ["desktop/page/kit/**/*.{ts,tsx}"], ignores: ["**/*.test.{ts,tsx}"], rules: restrict(kitRoom) },
  {
    files: ["desktop/page/{frame,conversation,workbench}/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: restrict(viewRooms),
  },
);
