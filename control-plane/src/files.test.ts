import { symlink } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startHarness, type Harness } from "./test/harness.js";

let h: Harness;
let home: string;

beforeAll(async () => {
  h = await startHarness();
  home = h.sim.sim.sandbox.home;
});
afterAll(() => h.close());

const list = (folder: string, hidden = false) =>
  h.call("GET", `/api/files/list?path=${encodeURIComponent(folder)}&show_hidden=${hidden}`);

describe("files sandbox", () => {
  test("drives and places point into the sandbox, and listing shows folders first", async () => {
    const { drives, places } = await h.ok("GET", "/api/files/drives");
    const root = h.sim.sim.sandbox.root;
    for (const entry of [...drives, ...places]) expect(entry.path.startsWith(root + path.sep)).toBe(true);
    const documents = places.find((p: { name: string }) => p.name === "Documents").path;
    const { body } = await list(documents);
    expect(body).toMatchObject({ parent: home, truncated: false, count: body.entries.length });
    expect(body.entries[0]).toMatchObject({ name: "notes", kind: "dir" });
    expect(body.entries.find((e: { name: string }) => e.name === "invoice-spec.txt")).toMatchObject({
      kind: "file",
      size: expect.any(Number),
      modified: expect.any(Number),
    });
  });

  test("a drive's root has no parent", async () => {
    const { drives } = await h.ok("GET", "/api/files/drives");
    expect((await list(drives[0].path)).body).not.toHaveProperty("parent");
  });

  test("hidden entries show only when asked for", async () => {
    const folder = path.join(home, "Documents");
    const names = async (hidden: boolean) =>
      (await list(folder, hidden)).body.entries.map((e: { name: string }) => e.name);
    expect(await names(false)).not.toContain(".private-notes.txt");
    expect(await names(true)).toContain(".private-notes.txt");
  });

  test("a link that leads out is listed as unreadable and cannot be opened", async () => {
    const link = path.join(home, "Documents", "system-config");
    const entry = (await list(path.join(home, "Documents"))).body.entries.find(
      (e: { name: string }) => e.name === "system-config",
    );
    expect(entry.unreadable).toEqual(expect.any(String));
    expect((await list(link)).status).toBe(400);
  });

  test.each([
    ["a path with ..", () => path.join(home, "..", "..", "..", "..") + "/../etc"],
    ["an absolute path elsewhere", () => "/etc"],
    ["a relative path", () => "Documents"],
    ["a sibling folder whose name starts like the sandbox", () => h.sim.sim.sandbox.root + "-other"],
  ])("%s is refused with 400", async (_name, folder) => {
    const answer = await list(folder());
    expect(answer.status).toBe(400);
    expect(answer.body).toEqual({ detail: expect.any(String) });
  });

  test("a download streams the file with a content disposition; folders and escapes are refused", async () => {
    const file = path.join(home, "Downloads", "quarterly-report.csv");
    const answer = await h.call("GET", `/api/files/download?path=${encodeURIComponent(file)}`);
    expect(answer.status).toBe(200);
    expect(answer.headers.get("content-disposition")).toBe(
      `attachment; filename="quarterly-report.csv"; filename*=UTF-8''quarterly-report.csv`,
    );
    expect(String(answer.body)).toContain("Q2;15500");
    expect((await h.call("GET", `/api/files/download?path=${encodeURIComponent(home)}`)).status).toBe(400);
    expect((await h.call("GET", `/api/files/download?path=${encodeURIComponent("/etc/passwd")}`)).status).toBe(400);
  });

  test("a link made inside to a file outside cannot be downloaded", async () => {
    const link = path.join(home, "Downloads", "passwd-link");
    await symlink("/etc/passwd", link);
    expect((await h.call("GET", `/api/files/download?path=${encodeURIComponent(link)}`)).status).toBe(400);
  });

  test("a folder with more entries than one listing holds says it was truncated", async () => {
    const { body } = await list(path.join(h.sim.sim.sandbox.root, "D", "Photos", "2026"));
    expect(body).toMatchObject({ truncated: true, count: 500 });
    expect(body.entries).toHaveLength(500);
  });

  test("a missing file is 404", async () => {
    expect((await list(path.join(home, "Nowhere"))).status).toBe(404);
  });
});
