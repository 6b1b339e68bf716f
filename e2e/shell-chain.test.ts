import { spawn, type ChildProcess } from "node:child_process";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { SeenRequest } from "@zul/test-support/panel";
import { SHELL_BINARY } from "@zul/test-support/paths";
import { startSimulator, type RunningSimulator } from "@zul/test-support/simulator";
import { waitFor } from "@zul/test-support/wait";
import { settledGeometry, startXServer, stopChild, type XServer } from "@zul/test-support/xserver";

let x: XServer;
let simulator: RunningSimulator;
let shell: ChildProcess;

beforeAll(async () => {
  x = await startXServer(1280, 800);
  simulator = await startSimulator();
  shell = spawn(SHELL_BINARY, [], {
    env: { ...x.env, ZUL_PROJECT_ROOT: simulator.root, ZUL_ALLOW_CAPTURE: "1" },
    stdio: "ignore",
  });
});

afterAll(async () => {
  if (shell) await stopChild(shell);
  await simulator?.stop();
  await x?.stop();
});

test("the shell docks its 18-pixel handle at the right edge of the work area", async () => {
  const expected = { x: 1280 - 18, y: 0, width: 18, height: 800 };
  expect(await settledGeometry(x, "ZUL", expected)).toEqual(expected);
});

test("the real page gets the token through the shell and reaches the simulator as zul://app", async () => {
  const authorised = await waitFor("an authorised request from the page", async () => {
    const requests = await simulator.call<SeenRequest[]>("GET", "/_test/requests");
    return requests.find((request) => request.authorised && request.path.startsWith("/api/"));
  });
  expect(authorised).toMatchObject({ origin: "zul://app", authorised: true });
});

test("clicking the handle opens the panel 460 pixels wide through set_mode", async () => {
  // On the handle: the bar at the screen edge, vertically centred.
  await x.tool("xdotool", "mousemove", "1276", "400", "click", "1");
  const expected = { x: 1280 - 460, y: 0, width: 460, height: 800 };
  expect(await settledGeometry(x, "ZUL", expected)).toEqual(expected);
});

test("Ctrl+Alt+Space toggles the real panel through the page: collapsed, then expanded again", async () => {
  await x.tool("xdotool", "key", "ctrl+alt+space");
  const collapsed = { x: 1280 - 18, y: 0, width: 18, height: 800 };
  expect(await settledGeometry(x, "ZUL", collapsed)).toEqual(collapsed);

  await x.tool("xdotool", "key", "ctrl+alt+space");
  const expanded = { x: 1280 - 460, y: 0, width: 460, height: 800 };
  expect(await settledGeometry(x, "ZUL", expanded)).toEqual(expanded);
});
