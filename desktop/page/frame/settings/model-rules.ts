import type { ModelConfig, ModelProvider, ModelTestAnswer } from "../../client/records";

export type { ModelConfig, ModelProvider, ModelTestAnswer };

export interface CardMessage {
  text: string;
  bad: boolean;
}

export type ModelAction = "test" | "save" | "forget" | "local";

export const LOCAL = "local";

export function findProvider(config: ModelConfig | null, id: string): ModelProvider | undefined {
  return config?.providers.find((p) => p.id === id);
}

/** The muted "In use" line. */
export function inUseText(config: ModelConfig | null): string {
  if (!config) return "In use: …";
  if (config.provider === LOCAL) return `In use: Local · ${config.local_model}`;
  const name = findProvider(config, config.provider)?.name ?? config.provider;
  return `In use: ${name} · ${config.model ?? ""}`;
}

/** The model text a provider starts with when the user picks it. */
export function modelForChoice(config: ModelConfig | null, id: string): string {
  if (id === LOCAL) return "";
  if (config?.provider === id && config.model) return config.model;
  return findProvider(config, id)?.models[0] ?? "";
}

export function keyTyped(key: string): boolean {
  return key.trim() !== "";
}

/** "Test" and "Use this model" need a key: typed now, or stored before. */
export function canTestOrSave(provider: ModelProvider, typedKey: string, running: ModelAction | null): boolean {
  return running === null && (keyTyped(typedKey) || provider.has_key);
}

/** The body of the test and save requests; the key goes only when one was typed. */
export function modelBody(provider: string, model: string, typedKey: string): Record<string, string> {
  return keyTyped(typedKey) ? { provider, model, key: typedKey } : { provider, model };
}

export function testMessage(answer: ModelTestAnswer | null): CardMessage {
  if (answer?.ok) return { text: `Works — answered in ${((answer.ms ?? 0) / 1000).toFixed(1)} s.`, bad: false };
  return { text: answer?.error || "Did not work.", bad: true };
}

export const savedMessage = (name: string, model: string): string => `ZUL now uses ${name} · ${model}.`;
export const keyRemovedMessage = (name: string): string => `${name} key removed.`;
export const LOCAL_AGAIN_MESSAGE = "Back on the local model.";

export function keyPlaceholder(provider: ModelProvider): string {
  return provider.has_key ? "Saved — type a new one to replace it" : `Paste your ${provider.name} key`;
}
