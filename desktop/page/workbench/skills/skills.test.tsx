import { describe, expect, test } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { LiveStatus } from "../../client/live-status";
import { EngineState, type SkillEntry } from "../../client/records";
import { checked } from "../../testing/records";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { MindView } from "./MindView";
import { SkillEditor } from "./SkillEditor";
import { SkillList } from "./SkillList";

const fakes = useViewFakes();
const button = (name: string | RegExp): HTMLButtonElement => screen.getByRole("button", { name }) as HTMLButtonElement;
const skill = (name: string, changes: Partial<SkillEntry> = {}): SkillEntry & Record<string, unknown> => ({
  name,
  state: "active",
  description: `does ${name}`,
  created_by: "agent",
  uses: 0,
  pinned: false,
  ...changes,
});

describe("SkillList", () => {
  test("lists active skills only; running one blocks the others and reports the start", async () => {
    const { cp } = fakes;
    cp.on("GET /api/skills", {
      skills: [skill("inbox-zero"), skill("old-one", { state: "archived" }), skill("plain", { description: "" })],
    });
    let finish: (v: unknown) => void = () => undefined;
    cp.on("POST /api/command", () => new Promise((resolve) => (finish = resolve)));
    render(<SkillList />);
    await screen.findByText("inbox-zero");
    expect(screen.queryByText("old-one")).toBeNull();
    expect(screen.getByText("Click to run")).toBeTruthy();

    fireEvent.click(screen.getByTitle("Run inbox-zero"));
    await screen.findByText("Starting…");
    expect((screen.getByTitle("Run plain") as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(cp.seen("POST /api/command")).toHaveLength(1));
    expect(sentBody(cp, "POST /api/command")).toEqual({ content: "Use the inbox-zero skill.", input_mode: "text" });
    finish({ routed: "chat" });
    await screen.findByText("Started inbox-zero. Watch it in Home, or in the chat it opened.");
    expect((screen.getByTitle("Run plain") as HTMLButtonElement).disabled).toBe(false);

    cp.on("POST /api/command", respond(503, { detail: "the engine is paused" }));
    fireEvent.click(screen.getByTitle("Run plain") as HTMLButtonElement);
    await screen.findByText("the engine is paused");
  });

  test("with none active it says so; a new skill saved in the editor reloads the list", async () => {
    const { cp } = fakes;
    let skills: SkillEntry[] = [];
    cp.on("GET /api/skills", () => ({ skills }));
    cp.on("PUT /api/skills/weekly-report", () => {
      skills = [skill("weekly-report")];
      return null;
    });
    render(<SkillList />);
    await screen.findByText(/^No skills yet/);
    fireEvent.click(button(/New skill/));
    fireEvent.input(screen.getByPlaceholderText("lowercase-with-hyphens"), { target: { value: " weekly-report " } });
    fireEvent.input(screen.getByLabelText("One line, what it is for"), { target: { value: "  Writes the report " } });
    fireEvent.input(screen.getByLabelText("The procedure"), { target: { value: "  1. Gather\n2. Write\n" } });
    fireEvent.click(button("Save"));
    await screen.findByText("weekly-report");
    expect(sentBody(cp, "PUT /api/skills/weekly-report")).toEqual({
      description: "Writes the report",
      body: "  1. Gather\n2. Write\n",
    });
    expect(screen.queryByText("New skill", { selector: "h2" })).toBeNull();
  });
});

describe("SkillEditor", () => {
  test("an existing skill opens with its prose; blank fields keep Save disabled; the name is encoded", async () => {
    const { cp } = fakes;
    cp.on("GET /api/skills/a%2Fb%3F", { description: "desc", prose: "the prose", body: "the body" });
    cp.on("PUT /api/skills/a%2Fb%3F", respond(422, { detail: "procedure too short" }));
    render(<SkillEditor name="a/b?" onClose={() => undefined} />);
    expect(screen.getByText("Opening…")).toBeTruthy();
    await screen.findByDisplayValue("the prose");
    expect(screen.queryByPlaceholderText("lowercase-with-hyphens")).toBeNull();
    const description = screen.getByLabelText("One line, what it is for") as HTMLInputElement;
    expect(description.maxLength).toBe(80);
    fireEvent.input(description, { target: { value: "   " } });
    expect(button("Save").disabled).toBe(true);
    fireEvent.input(description, { target: { value: "better" } });
    fireEvent.click(button("Save"));
    await screen.findByText("procedure too short");
    expect((screen.getByLabelText("The procedure") as HTMLTextAreaElement).value).toBe("the prose");
  });

  test("a failed load still shows an empty form with the error; ✕ closes unsaved", async () => {
    fakes.cp.on("GET /api/skills/gone", respond(404, { detail: "no such skill" }));
    let closed: boolean | null = null;
    render(<SkillEditor name="gone" onClose={(saved) => (closed = saved)} />);
    await screen.findByText("no such skill");
    expect((screen.getByLabelText("The procedure") as HTMLTextAreaElement).value).toBe("");
    fireEvent.click(button("Close"));
    expect(closed).toBe(false);
  });
});

describe("MindView", () => {
  const engine = (changes: Record<string, unknown> = {}): EngineState =>
    checked(EngineState, {
      model: "qwen3:8b",
      model_reachable: true,
      paused: false,
      tools: ["a", "b", "c"],
      context_length: 33280,
      unavailable: { vision: "no vision backend", tts: "Piper missing" },
      memory: { memory: { characters: 812, limit: 2200 }, user: { characters: 90, limit: 1375 } },
      skills: {
        skills: [
          skill("inbox-zero", { uses: 4, pinned: true }),
          skill("mine", { created_by: "user", state: "archived" }),
        ],
        archived_count: 2,
      },
      ...changes,
    });

  test("waits for the engine, then shows it, the memory and every skill", async () => {
    fakes.cp.on("GET /api/memory", { memory: "", profile: "Likes short answers." });
    render(<MindView />);
    expect(screen.getByText("Reading the engine…")).toBeTruthy();
    act(() => LiveStatus.update({ engine: engine() }));
    expect(screen.getByText("ready").className).toBe("chip s-green");
    expect(screen.getByText("3 tools · 33k context")).toBeTruthy();
    expect(screen.getByText("2 tools waiting on a backend").tagName).toBe("SUMMARY");
    expect(screen.getByText("Nothing kept yet. ZUL writes here after turns that teach it something.")).toBeTruthy();
    await screen.findByText("Likes short answers.");
    expect(
      screen.getByText(
        "memory: 812/2200 chars · user: 90/1375 chars — the cap is deliberate: it forces merging instead of piling up.",
      ),
    ).toBeTruthy();
    expect(screen.getByText("learned · used 4×")).toBeTruthy();
    expect(screen.getByText("yours")).toBeTruthy();
    expect(document.querySelector("[data-skill=mine] .dot")?.className).toBe("dot b-idle");
    expect(screen.getByText("2 archived — nothing is ever deleted.")).toBeTruthy();
  });

  test.each([
    [32768, "32k"],
    [33280, "33k"],
    [0, "0k"],
  ])("context %i reads %s; no disclosure without unavailable tools", (length, text) => {
    LiveStatus.update({ engine: engine({ context_length: length, unavailable: {}, model_reachable: false }) });
    render(<MindView />);
    expect(screen.getByText(`3 tools · ${text} context`)).toBeTruthy();
    expect(document.querySelector("details")).toBeNull();
    expect(screen.getByText("not answering").className).toBe("chip s-red");
  });

  test("pin, unpin and archive refresh the engine; the viewer opens and closes; failures show", async () => {
    const { cp } = fakes;
    cp.on("GET /api/memory", { memory: "kept", profile: "" });
    cp.on("GET /api/devices", []);
    cp.on("POST /api/skills/inbox-zero/unpin", null);
    cp.on("POST /api/skills/mine/archive", respond(409, { detail: "already archived" }));
    cp.on("GET /api/skills/mine", { name: "mine", body: "Step one" });
    let pinned = true;
    cp.on("GET /api/engine", () =>
      engine({ skills: { skills: [skill("inbox-zero", { pinned }), skill("mine")], archived_count: 0 } }),
    );
    LiveStatus.update({ engine: engine() });
    render(<MindView />);
    await screen.findByText("kept");
    pinned = false;
    fireEvent.click(button("unpin"));
    await waitFor(() => expect(screen.queryByRole("button", { name: "unpin" })).toBeNull());
    // The replaced engine record makes the memory be read again.
    await waitFor(() => expect(cp.seen("GET /api/memory").length).toBeGreaterThanOrEqual(2));

    fireEvent.click(screen.getAllByRole("button", { name: "archive" })[1] as HTMLElement);
    await screen.findByText("already archived");

    fireEvent.click(button("mine"));
    await screen.findByText("Step one");
    fireEvent.click(button("close"));
    expect(screen.queryByText("Step one")).toBeNull();
  });
});
