import { ModelTestAnswer } from "../../client/records";
import { checked } from "../../testing/records";
import { describe, expect, test } from "vitest";
import {
  canTestOrSave,
  inUseText,
  keyPlaceholder,
  modelBody,
  modelForChoice,
  testMessage,
  type ModelConfig,
  type ModelProvider,
} from "./model-rules";

const openai: ModelProvider = { id: "openai", name: "OpenAI", models: ["gpt-a", "gpt-b"], has_key: true, keys_at: "x" };
const claude: ModelProvider = { id: "anthropic", name: "Anthropic", models: ["c1"], has_key: false, keys_at: "y" };
const config = (changes: Partial<ModelConfig> = {}): ModelConfig => ({
  provider: "local",
  model: null,
  local_model: "qwen3:8b",
  providers: [openai, claude],
  ...changes,
});

describe("model card rules", () => {
  test.each<[string, ModelConfig | null, string]>([
    ["not loaded", null, "In use: …"],
    ["local", config(), "In use: Local · qwen3:8b"],
    ["a cloud provider", config({ provider: "openai", model: "gpt-b" }), "In use: OpenAI · gpt-b"],
  ])("in use, %s", (_name, cfg, text) => {
    expect(inUseText(cfg)).toBe(text);
  });

  test.each<[string, ModelConfig, string, string]>([
    ["the provider in use keeps its model", config({ provider: "openai", model: "gpt-b" }), "openai", "gpt-b"],
    ["another provider starts with its first model", config({ provider: "openai", model: "gpt-b" }), "anthropic", "c1"],
    ["the provider in use without a model", config({ provider: "openai", model: "" }), "openai", "gpt-a"],
    ["an unknown provider", config(), "nope", ""],
  ])("choosing: %s", (_name, cfg, id, model) => {
    expect(modelForChoice(cfg, id)).toBe(model);
  });

  test.each<[string, ModelProvider, string, "test" | null, boolean]>([
    ["no key stored, none typed", claude, "", null, false],
    ["no key stored, spaces typed", claude, "   ", null, false],
    ["no key stored, one typed", claude, "sk-1", null, true],
    ["a key stored, none typed", openai, "", null, true],
    ["an action running", openai, "sk-1", "test", false],
  ])("Test and Use: %s", (_name, provider, typed, running, enabled) => {
    expect(canTestOrSave(provider, typed, running)).toBe(enabled);
  });

  test("the key goes into the body only when one was typed", () => {
    expect(modelBody("openai", "gpt-a", "")).toEqual({ provider: "openai", model: "gpt-a" });
    expect(modelBody("openai", "gpt-a", "  ")).toEqual({ provider: "openai", model: "gpt-a" });
    expect(modelBody("openai", "gpt-a", "sk-1")).toEqual({ provider: "openai", model: "gpt-a", key: "sk-1" });
  });

  test.each([
    [{ ok: true, ms: 1234 }, "Works — answered in 1.2 s.", false],
    [{ ok: true, ms: 250 }, "Works — answered in 0.3 s.", false],
    [{ ok: true }, "Works — answered in 0.0 s.", false],
    [{ ok: false, error: "401 bad key" }, "401 bad key", true],
    [{ ok: false, error: "" }, "Did not work.", true],
    [null, "Did not work.", true],
  ])("test answer %j", (answer, text, bad) => {
    expect(testMessage(answer && checked(ModelTestAnswer, answer))).toEqual({ text, bad });
  });

  test("key placeholders", () => {
    expect(keyPlaceholder(openai)).toBe("Saved — type a new one to replace it");
    expect(keyPlaceholder(claude)).toBe("Paste your Anthropic key");
  });
});
