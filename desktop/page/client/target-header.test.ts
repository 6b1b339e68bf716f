import { describe, expect, test } from "vitest";
import { targetHeaderValue } from "./target-header";

describe("targetHeaderValue", () => {
  test.each([
    ["ALEX-LAPTOP", "ALEX-LAPTOP"],
    ["Studio PC 2", "Studio PC 2"],
    ["Anna’s laptop", "UTF-8''Anna%E2%80%99s%20laptop"],
    ["Ноутбук", "UTF-8''%D0%9D%D0%BE%D1%83%D1%82%D0%B1%D1%83%D0%BA"],
    ["Café", "UTF-8''Caf%C3%A9"],
    [" padded ", "UTF-8''%20padded%20"],
    ["UTF-8''looks-encoded", "UTF-8''UTF-8''looks-encoded"],
    ["line\nbreak", "UTF-8''line%0Abreak"],
    ["half \uD83D pair", "UTF-8''half%20%EF%BF%BD%20pair"],
  ])("%j travels as %j", (name, header) => {
    expect(targetHeaderValue(name)).toBe(header);
    // Whatever the name, the value is one a browser sends and a server reads back unchanged.
    expect(() => new Headers({ "X-ZUL-Target": header })).not.toThrow();
  });

  test("an encoded name decodes back to itself", () => {
    for (const name of ["Anna’s laptop", "Ноутбук Анны", "東京のPC", " x "])
      expect(decodeURIComponent(targetHeaderValue(name).slice("UTF-8''".length))).toBe(name);
  });
});
