import { expect, test } from "vitest";
import { PLATFORM_TEXTS, currentPlatform, platformTexts } from "./platform";

test("the Windows texts stand exactly as the Windows panel shows them", () => {
  expect(PLATFORM_TEXTS.windows).toEqual({
    unreachable: "ZUL control plane is not running (start .tools\\start-zul.ps1)",
    captureUnsupported: "This Windows version cannot hide windows from capture.",
    reopenHint: "Open it again from the ZUL icon on the desktop or in the Start menu.",
    tokenFile: "secrets\\local_api_token.dpapi",
    addWorkspace: '.tools\\zul.ps1 workspace add "Name" C:\\path',
  });
});

test("outside the Windows shell's origin no text names Windows, PowerShell or the Start menu", () => {
  expect(currentPlatform()).toBe("linux");
  const shown = Object.values(platformTexts()).join("\n");
  expect(shown).toContain(".tools/start-zul.sh");
  expect(shown).not.toMatch(/Windows|\.ps1|Start menu|\\/);
});
