import { describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { ACCENT_STORAGE_KEY } from "../../client/accent";
import { LiveStatus } from "../../client/live-status";
import { EngineState, type ApiTool, type ModelConfig } from "../../client/records";
import { checked } from "../../testing/records";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { AccentPicker } from "./AccentPicker";
import { ApiToolsCard } from "./ApiToolsCard";
import { CaptureSwitch } from "./CaptureSwitch";
import { ModelCard } from "./ModelCard";
import { PauseButton } from "./PauseButton";
import { QuitCard } from "./QuitCard";
import { SettingsSheet } from "./SettingsSheet";

const fakes = useViewFakes();
const button = (name: string | RegExp): HTMLButtonElement => screen.getByRole("button", { name }) as HTMLButtonElement;

const CONFIG: ModelConfig = {
  provider: "local",
  model: "",
  local_model: "qwen3:8b",
  providers: [
    { id: "openai", name: "OpenAI", models: ["gpt-5", "gpt-5-mini"], has_key: false, keys_at: "platform.openai.com" },
    { id: "anthropic", name: "Anthropic", models: ["claude-x"], has_key: true, keys_at: "console.anthropic.com" },
  ],
};

describe("ModelCard", () => {
  test("a provider without a key needs one typed; test and save send it once, then it is gone", async () => {
    const { cp } = fakes;
    cp.on("GET /api/ai/model", CONFIG);
    cp.on("POST /api/ai/model/test", { ok: true, ms: 1234 });
    const saved: ModelConfig = {
      ...CONFIG,
      provider: "openai",
      model: "gpt-5-mini",
      providers: CONFIG.providers.map((p) => (p.id === "openai" ? { ...p, has_key: true } : p)),
    };
    cp.on("PUT /api/ai/model", saved);
    render(<ModelCard />);
    await screen.findByText("In use: Local · qwen3:8b");
    fireEvent.click(screen.getByRole("radio", { name: /OpenAI/ }));
    expect(screen.getByRole("radio", { name: /OpenAI/ }).getAttribute("aria-checked")).toBe("true");
    expect((screen.getByLabelText("Model") as HTMLInputElement).value).toBe("gpt-5");
    expect(screen.getByText(/your chats and what ZUL reads for them/).textContent).toBe(
      "With OpenAI, your chats and what ZUL reads for them — screen text, pages, files it opens — are sent to OpenAI. Local keeps everything on your PC.",
    );
    const key = screen.getByLabelText("API key") as HTMLInputElement;
    expect(key.placeholder).toBe("Paste your OpenAI key");
    expect(button("Test").disabled).toBe(true);
    expect(button("Use this model").disabled).toBe(true);
    expect(screen.queryByText("Remove key")).toBeNull();

    fireEvent.input(key, { target: { value: "sk-secret" } });
    fireEvent.input(screen.getByLabelText("Model"), { target: { value: "gpt-5-mini" } });
    fireEvent.click(button("Test"));
    await screen.findByText("Works — answered in 1.2 s.");
    expect(sentBody(cp, "POST /api/ai/model/test")).toEqual({
      provider: "openai",
      model: "gpt-5-mini",
      key: "sk-secret",
    });

    fireEvent.click(button("Use this model"));
    await screen.findByText("ZUL now uses OpenAI · gpt-5-mini.");
    expect(sentBody(cp, "PUT /api/ai/model")).toEqual({ provider: "openai", model: "gpt-5-mini", key: "sk-secret" });
    expect(key.value).toBe("");
    expect(screen.getByText("In use: OpenAI · gpt-5-mini")).toBeTruthy();
    expect(key.placeholder).toBe("Saved — type a new one to replace it");
  });

  test("a stored key enables the buttons with an empty field; the request carries no key; removing it", async () => {
    const { cp } = fakes;
    cp.on("GET /api/ai/model", { ...CONFIG, provider: "anthropic", model: "claude-y" });
    cp.on("POST /api/ai/model/test", { ok: false, error: "" });
    cp.on("DELETE /api/ai/model/key/anthropic", CONFIG);
    render(<ModelCard />);
    await screen.findByText("In use: Anthropic · claude-y");
    expect((screen.getByLabelText("Model") as HTMLInputElement).value).toBe("claude-y");
    fireEvent.click(button("Test"));
    expect(button("Testing…").disabled).toBe(true);
    await screen.findByText("Did not work.");
    expect(screen.getByText("Did not work.").className).toBe("err");
    expect(sentBody(cp, "POST /api/ai/model/test")).toEqual({ provider: "anthropic", model: "claude-y" });

    fireEvent.click(button("Remove key"));
    await screen.findByText("Anthropic key removed.");
    expect(screen.getByText("In use: Local · qwen3:8b")).toBeTruthy();
  });

  test("back to the local model, and a failure shown as a bad message", async () => {
    const { cp } = fakes;
    cp.on("GET /api/ai/model", { ...CONFIG, provider: "anthropic", model: "claude-y" });
    cp.on("PUT /api/ai/model", respond(503, { detail: { detail: "the key store is locked", next_step: "unlock it" } }));
    render(<ModelCard />);
    await screen.findByText("In use: Anthropic · claude-y");
    expect(screen.queryByText("Use the local model")).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: /Local/ }));
    expect(screen.queryByLabelText("API key")).toBeNull();
    fireEvent.click(button("Use the local model"));
    await screen.findByText("the key store is locked — unlock it");
    expect(sentBody(cp, "PUT /api/ai/model")).toEqual({ provider: "local" });
    cp.on("PUT /api/ai/model", CONFIG);
    fireEvent.click(button("Use the local model"));
    await screen.findByText("Back on the local model.");
    expect(screen.queryByText("Use the local model")).toBeNull();
  });
});

const TOOL: ApiTool = {
  id: "t1",
  name: "github_issues",
  version: 2,
  status: "pending",
  note: "you asked for your open issues",
  spec: { description: "Lists open issues", hosts: ["api.github.com", "github.com"], methods: ["GET", "POST"] },
  read_only: false,
  credentials: [{ name: "GITHUB_TOKEN", set: false, where: "github.com/settings/tokens" }],
  code: "export default async () => {}",
  runs: 3,
  last_ok: false,
  last_error: "401",
};

describe("ApiToolsCard", () => {
  test("a pending tool: approve it, then save a key that is sent once and never kept", async () => {
    const { cp } = fakes;
    let tools: ApiTool[] = [TOOL];
    cp.on("GET /api/apitools", () => ({ tools }));
    cp.on("POST /api/apitools/t1/approve", () => {
      tools = [{ ...TOOL, status: "active" }];
      return null;
    });
    cp.on("PUT /api/apitools/credentials/GITHUB_TOKEN", () => {
      tools = [{ ...TOOL, status: "active", credentials: [{ name: "GITHUB_TOKEN", set: true, where: "" }] }];
      return null;
    });
    render(<ApiToolsCard />);
    await screen.findByText("Waiting for you");
    expect(screen.getByText(/1 waiting for you/)).toBeTruthy();
    expect(screen.getByText("Why: you asked for your open issues")).toBeTruthy();
    expect(screen.getByText("Can change things on those websites: asks you every time it runs.")).toBeTruthy();
    expect(screen.getByText("Ran 3× · last failed: 401")).toBeTruthy();
    expect(screen.getByText(/api\.github\.com, github\.com · GET, POST/)).toBeTruthy();
    fireEvent.click(button("Read the code"));
    expect(document.querySelector("pre.set-api-code")?.textContent).toBe("export default async () => {}");
    fireEvent.click(button("Hide code"));
    expect(document.querySelector("pre.set-api-code")).toBeNull();

    fireEvent.click(button("Approve"));
    await screen.findByText("On");
    expect(button("Turn off")).toBeTruthy();

    const key = screen.getByLabelText("Key for GITHUB_TOKEN") as HTMLInputElement;
    expect(key.type).toBe("password");
    expect(button("Save").disabled).toBe(true);
    fireEvent.input(key, { target: { value: " ghp_123 " } });
    fireEvent.click(button("Save"));
    expect(key.value).toBe("");
    await screen.findByText(/· key saved/);
    expect(sentBody(cp, "PUT /api/apitools/credentials/GITHUB_TOKEN")).toEqual({ value: " ghp_123 " });
    expect(key.placeholder).toBe("Saved — type a new one to replace it");
  });

  test("a status outside the known three never reaches a class; it reads Off with no action", async () => {
    const statuses = ["pending", "active", "disabled", "sheet", "handle pulse b-red", 'x" onclick="y'];
    fakes.cp.on("GET /api/apitools", {
      tools: statuses.map((status, i) => ({ ...TOOL, id: `t${i}`, name: `tool_${i}`, status, credentials: [] })),
    });
    render(<ApiToolsCard />);
    await screen.findByText("tool_5");
    const classes = statuses.map((_s, i) => {
      const block = document.querySelector(`[data-tool="tool_${i}"]`) as HTMLElement;
      return [
        block.className,
        block.querySelector(".set-api-chip")?.className,
        block.querySelector(".set-api-chip")?.textContent,
      ];
    });
    expect(classes).toEqual([
      ["set-api-tool set-api-tool-pending", "set-api-chip set-api-chip-pending", "Waiting for you"],
      ["set-api-tool set-api-tool-active", "set-api-chip set-api-chip-active", "On"],
      ["set-api-tool set-api-tool-disabled", "set-api-chip set-api-chip-disabled", "Off"],
      ["set-api-tool", "set-api-chip", "Off"],
      ["set-api-tool", "set-api-chip", "Off"],
      ["set-api-tool", "set-api-chip", "Off"],
    ]);
    expect(screen.getAllByRole("button", { name: /^(Approve|Reject|Turn off|Turn on)$/ })).toHaveLength(4);
  });

  test("the running decision shows its … caption and the card's other buttons wait", async () => {
    let release = (): void => undefined;
    fakes.cp.on("GET /api/apitools", { tools: [TOOL, { ...TOOL, id: "t2", name: "other_tool", status: "active" }] });
    fakes.cp.on("POST /api/apitools/t1/reject", () => new Promise((resolve) => (release = () => resolve(null))));
    render(<ApiToolsCard />);
    await screen.findByText("other_tool");
    fireEvent.click(button("Reject"));
    expect(button("Rejecting…").disabled).toBe(true);
    expect(screen.queryByText("Approving…")).toBeNull();
    expect(button("Approve").disabled).toBe(true);
    expect(button("Turn off").disabled).toBe(true);
    expect(
      screen.getAllByRole("button", { name: "Read the code" }).every((b) => (b as HTMLButtonElement).disabled),
    ).toBe(true);
    await expect.poll(() => fakes.cp.seen("POST /api/apitools/t1/reject").length).toBe(1);
    release();
    await waitFor(() => expect(button("Reject").disabled).toBe(false));
  });

  test("empty list, and a failing load shows its error", async () => {
    fakes.cp.on("GET /api/apitools", { tools: [] });
    const { unmount } = render(<ApiToolsCard />);
    await screen.findByText(/^None yet\. Ask ZUL in a chat/);
    unmount();
    fakes.cp.setDown(true);
    render(<ApiToolsCard />);
    await screen.findByText("ZUL control plane is not running (start .tools/start-zul.sh)");
  });
});

describe("shell-backed cards", () => {
  test("picking teal recolours the page, keeps it and tells the shell", async () => {
    document.documentElement.setAttribute("data-accent", "navy");
    render(<AccentPicker />);
    expect(button("Navy").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Navy — kept on this machine only.")).toBeTruthy();
    fireEvent.click(button("Teal"));
    expect(document.documentElement.getAttribute("data-accent")).toBe("teal");
    expect(localStorage.getItem(ACCENT_STORAGE_KEY)).toBe("teal");
    expect(button("Teal").className).toBe("swatch swatch-on");
    expect(screen.getByText("Teal — kept on this machine only.")).toBeTruthy();
    await waitFor(() => expect(fakes.shell.callsOf("save_accent")).toEqual([{ accent: "teal" }]));
  });

  test("the screenshots switch flips through the shell; a failure reads as unknown", async () => {
    const { shell } = fakes;
    let status = "Supported";
    const setStatus = vi.fn((s: string) => (status = s));
    shell.answer("set_screenshots_allowed", { value: "Allowed" });
    const { rerender } = render(<CaptureSwitch status={status} setStatus={setStatus} />);
    const sw = screen.getByRole("switch", { name: "Allow screenshots of ZUL" });
    expect(sw.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(sw);
    await waitFor(() => expect(setStatus).toHaveBeenCalledWith("Allowed"));
    expect(shell.callsOf("set_screenshots_allowed")).toEqual([{ allowed: true }]);
    rerender(<CaptureSwitch status={status} setStatus={setStatus} />);
    expect(screen.getByText("ZUL's window shows in screenshots and screen shares.")).toBeTruthy();

    shell.answer("set_screenshots_allowed", { error: "no display" });
    fireEvent.click(screen.getByRole("switch"));
    await waitFor(() => expect(setStatus).toHaveBeenLastCalledWith("Unknown"));
    expect(shell.callsOf("set_screenshots_allowed")[1]).toEqual({ allowed: false });
  });

  test("in test mode the switch shows on and cannot be moved", () => {
    render(<CaptureSwitch status="Off (test mode)" setStatus={() => undefined} />);
    const sw = screen.getByRole("switch") as HTMLButtonElement;
    expect(sw.getAttribute("aria-checked")).toBe("true");
    expect(sw.disabled).toBe(true);
  });

  test("Stop ZUL closes the panel even when the control plane is down", async () => {
    fakes.cp.setDown(true);
    render(<QuitCard />);
    fireEvent.click(button("Close panel"));
    await waitFor(() => expect(fakes.shell.callsOf("quit_panel")).toHaveLength(1));
    fireEvent.click(button("Quit ZUL"));
    expect(screen.getByText(/^Quit stops ZUL on this PC/)).toBeTruthy();
    fireEvent.click(button("Stop ZUL and the phone link"));
    expect(screen.getByText("Stopping ZUL…")).toBeTruthy();
    await waitFor(() => expect(fakes.shell.callsOf("quit_panel")).toHaveLength(2));
    expect(fakes.cp.seen("POST /api/system/quit")).toHaveLength(1);
  });

  test("Stop ZUL does not wait for a control plane that never answers", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      fakes.cp.on("POST /api/system/quit", () => new Promise(() => undefined));
      render(<QuitCard />);
      fireEvent.click(button("Quit ZUL"));
      fireEvent.click(button("Stop ZUL and the phone link"));
      await expect.poll(() => fakes.cp.seen("POST /api/system/quit").length).toBe(1);
      expect(fakes.shell.callsOf("quit_panel")).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(3000);
      await expect.poll(() => fakes.shell.callsOf("quit_panel").length).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("PauseButton and the sheet", () => {
  const engine = (paused: boolean): EngineState =>
    checked(EngineState, { model: "qwen3:8b", model_reachable: true, paused, reason: "" });

  test("pause sends the reason, resume sends nothing, each followed by a devices refresh", async () => {
    const { cp } = fakes;
    cp.on("POST /api/engine/pause", null);
    cp.on("POST /api/engine/resume", null);
    cp.on("GET /api/devices", []);
    let paused = true;
    cp.on("GET /api/engine", () => engine(paused));
    LiveStatus.update({ engine: engine(false) });
    render(<PauseButton />);
    fireEvent.click(button("Pause"));
    expect(button("Pausing…").disabled).toBe(true);
    await screen.findByRole("button", { name: "Resume" });
    expect(button("Resume").className).toContain("primary");
    expect(sentBody(cp, "POST /api/engine/pause")).toEqual({ reason: "paused from the panel" });
    paused = false;
    fireEvent.click(button("Resume"));
    expect(button("Resuming…").disabled).toBe(true);
    await screen.findByRole("button", { name: "Pause" });
    expect(cp.seen("POST /api/engine/resume")[0]?.body).toBeUndefined();
  });

  test("Escape closes the sheet and does not reach the page", () => {
    fakes.cp.setDown(true);
    const onClose = vi.fn();
    const pageKeys = vi.fn();
    window.addEventListener("keydown", pageKeys);
    try {
      render(<SettingsSheet captureStatus="…" setCaptureStatus={() => undefined} onClose={onClose} />);
      expect(screen.getByText(/^Off — ZUL's window is hidden/)).toBeTruthy();
      act(() => void fireEvent.keyDown(document.body, { key: "Escape" }));
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(pageKeys).not.toHaveBeenCalled();
      fireEvent.click(button("Close settings"));
      expect(onClose).toHaveBeenCalledTimes(2);
    } finally {
      window.removeEventListener("keydown", pageKeys);
    }
  });
});
