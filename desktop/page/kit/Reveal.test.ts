import { expect, test } from "vitest";
import { revealText } from "./Reveal";

test.each([
  ["a right-to-left override", "invoice\u202Efdp.exe", "invoice⟨U+202E⟩fdp.exe"],
  ["isolates and marks", "a\u2067b\u2069c\u200Fd\u061Ce", "a⟨U+2067⟩b⟨U+2069⟩c⟨U+200F⟩d⟨U+061C⟩e"],
  ["zero-width and byte-order marks", "pay\u200Bpal\uFEFF", "pay⟨U+200B⟩pal⟨U+FEFF⟩"],
  ["control characters, not tabs or new lines", "a\u0000b\u001Bc\td\ne", "a⟨U+0000⟩b⟨U+001B⟩c\td\ne"],
  ["tag characters that smuggle text", "ok\u{E0041}\u{E0042}", "ok⟨U+E0041⟩⟨U+E0042⟩"],
  ["joiners in emoji and scripts stay", "👩\u200D💻 می\u200Cخواهم", "👩\u200D💻 می\u200Cخواهم"],
  ["plain right-to-left text stays", "שלום عالم", "שלום عالم"],
  ["nothing from outside", null, ""],
])("%s", (_name, input, shown) => {
  expect(revealText(input)).toBe(shown);
});
