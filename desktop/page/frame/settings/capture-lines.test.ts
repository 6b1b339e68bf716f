import { expect, test } from "vitest";
import { captureAllowed, captureLine } from "./capture-lines";

const HIDDEN = "Off — ZUL's window is hidden from screenshots and screen shares. Nothing else is.";

test.each([
  ["Unknown", false, "Capture state unknown."],
  ["Off (test mode)", true, "On for this session (started with ZUL_ALLOW_CAPTURE=1)."],
  ["Allowed", true, "ZUL's window shows in screenshots and screen shares."],
  ["Unsupported", false, "This desktop cannot hide windows from capture."],
  ["Supported", false, HIDDEN],
  ["…", false, HIDDEN],
  ["allowed", false, HIDDEN],
])("%j → allowed %s", (status, allowed, line) => {
  expect(captureAllowed(status)).toBe(allowed);
  expect(captureLine(status)).toBe(line);
});
