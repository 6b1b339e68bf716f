import { afterEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { useViewFakes } from "../../testing/view-fakes";
import { FilesBrowser } from "./FilesBrowser";

const fakes = useViewFakes();
afterEach(() => vi.restoreAllMocks());

const now = Math.floor(Date.now() / 1000);
const DRIVES = {
  drives: [
    { name: "C:", path: "C:\\", free: 1610612736 },
    { name: "D:", path: "D:\\" },
  ],
  places: [{ name: "Documents", path: "C:\\Users\\alex\\Documents" }],
};
const list = (path: string, hidden = false) =>
  `GET /api/files/list?${new URLSearchParams({ path, show_hidden: String(hidden) })}`;
const USERS = {
  parent: null,
  entries: [
    { name: "Users", path: "C:\\Users", kind: "dir", modified: now },
    { name: "report.csv", path: "C:\\report.csv", kind: "file", size: 1536, modified: now - 120 },
    { name: "no-size.txt", path: "C:\\no-size.txt", kind: "file", modified: now - 600 },
    { name: "link", path: "C:\\link", kind: "link", unreadable: "leads outside the files ZUL may read" },
  ],
  truncated: true,
  count: 4,
};

function openFiles() {
  fakes.cp.on("GET /api/files/drives", DRIVES);
  fakes.cp.on(list("C:\\"), USERS);
  fakes.cp.on(list("C:\\Users"), { parent: "C:\\", entries: [], truncated: false, count: 0 });
  const onBack = vi.fn();
  render(<FilesBrowser onBack={onBack} />);
  return { onBack };
}

const textOf = (blob: Blob): Promise<string> =>
  new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });

describe("FilesBrowser", () => {
  test("the root lists drives with their free space and the places", async () => {
    openFiles();
    await screen.findByRole("button", { name: "C: · 1.5 GB free" });
    expect(screen.getByRole("button", { name: "D:" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Documents" })).toBeTruthy();
    expect(screen.getByText("This PC")).toBeTruthy();
  });

  test("a drive's listing: folders open, files offer a copy, other kinds neither; lines by kind", async () => {
    openFiles();
    fireEvent.click(await screen.findByRole("button", { name: "C: · 1.5 GB free" }));
    await screen.findByText("report.csv");
    const main = (name: string) => screen.getByText(name).closest("button") as HTMLButtonElement;
    expect(main("Users").disabled).toBe(false);
    expect(main("report.csv").disabled).toBe(true);
    expect(main("link").disabled).toBe(true);
    expect(main("report.csv").textContent).toBe("report.csv2 KB · 2m ago");
    expect(main("no-size.txt").textContent).toBe("no-size.txt · 10m ago");
    expect(main("link").textContent).toBe("linkleads outside the files ZUL may read");
    expect(main("Users").textContent).toBe("UsersFolder");
    const downloads = screen.getAllByRole("button", { name: /^Download / });
    expect(downloads.map((b) => b.getAttribute("aria-label"))).toEqual(["Download report.csv", "Download no-size.txt"]);
    expect(downloads[0]?.title).toBe("Save a copy");
    expect(screen.getByText("Showing the first 4 entries.")).toBeTruthy();
    expect(screen.getByText("C:\\").closest(".files-path")?.getAttribute("title")).toBe("C:\\");
  });

  test("into a folder and back: to its parent, from a drive's root to This PC, from there out of the place", async () => {
    const { onBack } = openFiles();
    fireEvent.click(await screen.findByRole("button", { name: "C: · 1.5 GB free" }));
    fireEvent.click(await screen.findByText("Users"));
    await screen.findByText("This folder is empty.");
    fireEvent.click(screen.getByRole("button", { name: "‹ Back" }));
    await screen.findByText("report.csv");
    fireEvent.click(screen.getByRole("button", { name: "‹ Back" }));
    await screen.findByRole("button", { name: "Documents" });
    expect(screen.queryByText("report.csv")).toBeNull();
    expect(onBack).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "‹ Back" }));
    expect(onBack).toHaveBeenCalledOnce();
  });

  test("the hidden switch reloads an open folder and only flips at the root", async () => {
    openFiles();
    const drive = await screen.findByRole("button", { name: "C: · 1.5 GB free" });
    const hidden = screen.getByRole("button", { name: "Hidden" });
    fireEvent.click(hidden);
    expect(hidden.className).toBe("btn small btn-on");
    expect(fakes.cp.requests.filter((r) => r.path.startsWith("/api/files/list"))).toHaveLength(0);
    fakes.cp.on(list("C:\\", true), { entries: [{ name: ".secret", path: "C:\\.secret", kind: "file", size: 3 }] });
    fireEvent.click(drive);
    await screen.findByText(".secret");
    fireEvent.click(hidden);
    await screen.findByText("report.csv");
    expect(fakes.cp.seen(list("C:\\"))).toHaveLength(1);
  });

  test("an unreadable folder: the error replaces the listing and Back returns to This PC", async () => {
    openFiles();
    fakes.cp.on(list("C:\\Users\\alex\\Documents"), { status: 403, body: { detail: "Access is denied." } });
    fireEvent.click(await screen.findByRole("button", { name: "Documents" }));
    await screen.findByText("Access is denied.");
    fireEvent.click(screen.getByRole("button", { name: "‹ Back" }));
    await screen.findByRole("button", { name: "Documents" });
  });

  test("drives unreachable: the error box and an empty root", async () => {
    fakes.cp.setDown(true);
    render(<FilesBrowser onBack={() => undefined} />);
    await screen.findByText("ZUL control plane is not running (start .tools/start-zul.sh)");
    expect(document.querySelectorAll("[data-drives], .rowbtn")).toHaveLength(0);
  });

  test("a late answer for a folder left behind does not replace the newer one", async () => {
    openFiles();
    let answerSlow: (value: unknown) => void = () => undefined;
    fakes.cp.on(list("C:\\"), () => new Promise((resolve) => (answerSlow = resolve)));
    fakes.cp.on(list("D:\\"), { entries: [{ name: "on-d.txt", path: "D:\\on-d.txt", kind: "file", size: 1 }] });
    fireEvent.click(await screen.findByRole("button", { name: "C: · 1.5 GB free" }));
    await waitFor(() => expect(fakes.cp.seen(list("C:\\"))).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "‹ Back" }));
    fireEvent.click(await screen.findByRole("button", { name: "D:" }));
    await screen.findByText("on-d.txt");
    answerSlow(USERS);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByText("report.csv")).toBeNull();
  });

  test("saving a copy fetches the bytes with the token and hands them to the browser under the file's name", async () => {
    openFiles();
    const path = `/api/files/download?${new URLSearchParams({ path: "C:\\report.csv" })}`;
    fakes.cp.on(`GET ${path}`, { status: 200, text: "quarter;revenue\n" });
    const clicked: { name: string; href: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ name: this.download, href: this.href });
    });
    const made = vi.spyOn(URL, "createObjectURL");
    fireEvent.click(await screen.findByRole("button", { name: "C: · 1.5 GB free" }));
    fireEvent.click(await screen.findByRole("button", { name: "Download report.csv" }));
    await waitFor(() => expect(clicked).toHaveLength(1));
    expect(clicked[0]?.name).toBe("report.csv");
    expect(fakes.cp.seen(`GET ${path}`)[0]?.headers["authorization"]).toBe("Bearer test-token");
    expect(await textOf(made.mock.calls[0]?.[0] as Blob)).toBe("quarter;revenue\n");
    expect(document.querySelector("a[download]")).toBeNull();
  });

  test("a copy on its way shows how much has come and is not fetched twice; done, it can be saved again", async () => {
    openFiles();
    const key = `GET /api/files/download?${new URLSearchParams({ path: "C:\\report.csv" })}`;
    let push: (part: Uint8Array | null) => void = () => undefined;
    fakes.cp.on(key, () => {
      const body = new ReadableStream<Uint8Array>({
        start: (controller) => void (push = (part) => (part ? controller.enqueue(part) : controller.close())),
      });
      return new Response(body, { headers: { "Content-Length": "2048" } });
    });
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => undefined);
    fireEvent.click(await screen.findByRole("button", { name: "C: · 1.5 GB free" }));
    const save = (await screen.findByRole("button", { name: "Download report.csv" })) as HTMLButtonElement;
    fireEvent.click(save);
    const progress = await screen.findByRole("status", { name: "Saving report.csv" });
    expect(progress.textContent).toBe("0%");
    expect([save.disabled, save.title]).toEqual([true, "Saving a copy…"]);
    fireEvent.click(save);
    act(() => push(new Uint8Array(512)));
    await waitFor(() => expect(progress.textContent).toBe("25%"));
    expect(fakes.cp.seen(key)).toHaveLength(1);
    act(() => push(new Uint8Array(1536)));
    act(() => push(null));
    await waitFor(() => expect(screen.queryByRole("status", { name: "Saving report.csv" })).toBeNull());
    expect([save.disabled, save.title]).toEqual([false, "Save a copy"]);
    fireEvent.click(save);
    await waitFor(() => expect(fakes.cp.seen(key)).toHaveLength(2));
  });

  test("a failed copy shows the server's reason", async () => {
    openFiles();
    fakes.cp.on(`GET /api/files/download?${new URLSearchParams({ path: "C:\\report.csv" })}`, {
      status: 404,
      body: { detail: "no such file or folder" },
    });
    fireEvent.click(await screen.findByRole("button", { name: "C: · 1.5 GB free" }));
    fireEvent.click(await screen.findByRole("button", { name: "Download report.csv" }));
    await screen.findByText("no such file or folder");
  });
});

describe("in the shell, the shell fetches the file and writes it to disk itself", () => {
  const path = `/api/files/download?${new URLSearchParams({ path: "C:\\report.csv" })}`;
  const SAVED = "/home/alex/Downloads/report (1).csv";

  async function startCopy(answer: { value: unknown } | { error: string } = { value: { file: SAVED } }) {
    fakes.shell.answer("download_file", answer);
    openFiles();
    fireEvent.click(await screen.findByRole("button", { name: "C: · 1.5 GB free" }));
    fireEvent.click(await screen.findByRole("button", { name: "Download report.csv" }));
    await waitFor(() => expect(fakes.shell.callsOf("download_file")).toHaveLength(1));
    const id = fakes.shell.callsOf("download_file")[0]?.["id"];
    return {
      id,
      tell: (news: Record<string, unknown>) => act(() => fakes.shell.fire("zul://download", { id, ...news })),
    };
  }

  test("the page names the path and file, holds no bytes, shows how far it is and where the copy went", async () => {
    const { id, tell } = await startCopy();
    expect(fakes.shell.callsOf("download_file")[0]).toEqual({ id, path, name: "report.csv", target: null });
    const save = screen.getByRole("button", { name: "Download report.csv" }) as HTMLButtonElement;
    const progress = await screen.findByRole("status", { name: "Saving report.csv" });
    tell({ received: 512, total: 2048 });
    expect(progress.textContent).toBe("25%");
    // News of another download, or of nothing the page knows, changes nothing.
    act(() => fakes.shell.fire("zul://download", { id: "other", received: 2048, total: 2048 }));
    act(() => fakes.shell.fire("zul://download", "garbage"));
    expect(progress.textContent).toBe("25%");
    fireEvent.click(save);
    expect(fakes.shell.callsOf("download_file")).toHaveLength(1);
    tell({ done: true, file: SAVED, received: 2048 });
    await waitFor(() => expect(screen.queryByRole("status", { name: "Saving report.csv" })).toBeNull());
    expect(screen.getByRole("status").textContent).toBe(`Saved to ${SAVED}`);
    expect(fakes.cp.seen(`GET ${path}`)).toHaveLength(0);
    expect(save.disabled).toBe(false);
  });

  test.each([
    [
      "a refusal, with the control plane's reason",
      { status: 404, body: '{"detail":"no such file or folder"}' },
      "no such file or folder",
    ],
    ["no answer", { unreachable: true }, /ZUL control plane is not running/],
    [
      "a file that could not be written",
      { error: "could not write /d/r.csv: No space left on device (os error 28)" },
      "could not write /d/r.csv: No space left on device (os error 28)",
    ],
  ])("%s is shown and the copy can be asked for again", async (_what, news, shown) => {
    const { tell } = await startCopy();
    tell(news);
    await screen.findByText(shown);
    expect(screen.queryByRole("status", { name: "Saving report.csv" })).toBeNull();
    expect((screen.getByRole("button", { name: "Download report.csv" }) as HTMLButtonElement).disabled).toBe(false);
  });

  test("the shell's refusal to start is shown, and the page does not fetch the bytes instead", async () => {
    await startCopy({ error: "could not create /home/alex/Downloads/report.csv: Permission denied (os error 13)" });
    await screen.findByText("could not create /home/alex/Downloads/report.csv: Permission denied (os error 13)");
    expect(fakes.cp.seen(`GET ${path}`)).toHaveLength(0);
  });
});
