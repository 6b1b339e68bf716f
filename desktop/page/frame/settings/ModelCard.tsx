import { useEffect, useState } from "preact/hooks";
import { ask } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useBusySlot } from "../../client/busy";
import { useRead } from "../../client/read";
import { ModelConfig } from "../../client/records";
import {
  canTestOrSave,
  type CardMessage,
  findProvider,
  inUseText,
  keyPlaceholder,
  keyRemovedMessage,
  LOCAL,
  LOCAL_AGAIN_MESSAGE,
  type ModelAction,
  modelBody,
  modelForChoice,
  savedMessage,
  testMessage,
} from "./model-rules";

/** Local model or a cloud provider with a key. A typed key is sent, then forgotten; none is ever read back. */
export function ModelCard() {
  const [config, setConfig] = useState<ModelConfig | null>(null);
  const [chosen, setChosen] = useState(LOCAL);
  const [model, setModel] = useState("");
  const [key, setKey] = useState("");
  const slot = useBusySlot();
  const running = (slot.busy || null) as ModelAction | null;

  const take = (next: ModelConfig): void => {
    setConfig(next);
    setChosen(next.provider);
    setModel(next.model ?? "");
  };
  const read = useRead(() => ask(endpoint("model")), []);
  useEffect(() => {
    if (read.value) take(read.value);
  }, [read.value]);

  const choose = (id: string): void => {
    setChosen(id);
    setModel(modelForChoice(config, id));
    setKey("");
  };

  /** One action at a time through the slot: a good message goes to its message line, a bad one to its error line. */
  const perform = async (action: ModelAction, work: () => Promise<CardMessage>): Promise<void> => {
    await slot.run(action, async () => {
      const message = await work();
      if (message.bad) slot.setErr(message.text);
      else slot.setMsg(message.text);
    });
  };

  const provider = findProvider(config, chosen);
  const test = (): Promise<void> =>
    perform("test", async () => testMessage(await ask(endpoint("modelTest"), modelBody(chosen, model, key))));
  const save = (name: string): Promise<void> =>
    perform("save", async () => {
      const next = await ask(endpoint("modelChoose"), modelBody(chosen, model, key));
      const used = model;
      take(next);
      setKey("");
      return { text: savedMessage(name, used), bad: false };
    });
  const forget = (id: string, name: string): Promise<void> =>
    perform("forget", async () => {
      take(await ask(endpoint("modelKeyForget", { id })));
      return { text: keyRemovedMessage(name), bad: false };
    });
  const backToLocal = (): Promise<void> =>
    perform("local", async () => {
      take(await ask(endpoint("modelChoose"), { provider: LOCAL }));
      return { text: LOCAL_AGAIN_MESSAGE, bad: false };
    });

  return (
    <div class="card col">
      <div>
        <b>AI model</b>
        <div class="muted">{inUseText(config)}</div>
      </div>
      <div class="set-providers" role="radiogroup" aria-label="AI model">
        <ProviderChoice id={LOCAL} name="Local" sub="On your PC · private" chosen={chosen} choose={choose} />
        {config?.providers.map((p) => (
          <ProviderChoice
            key={p.id}
            id={p.id}
            name={p.name}
            sub={p.has_key ? "Key saved" : "Needs a key"}
            chosen={chosen}
            choose={choose}
          />
        ))}
      </div>
      {provider && (
        <>
          <label class="lbl" for="model-name">
            Model
          </label>
          <input
            id="model-name"
            class="input"
            list={`models-${provider.id}`}
            value={model}
            onInput={(e) => setModel(e.currentTarget.value)}
          />
          <datalist id={`models-${provider.id}`}>
            {provider.models.map((m) => (
              <option key={m} value={m} />
            ))}
          </datalist>
          <label class="lbl" for="model-key">
            API key
          </label>
          <input
            id="model-key"
            class="input"
            type="password"
            autocomplete="off"
            placeholder={keyPlaceholder(provider)}
            value={key}
            onInput={(e) => setKey(e.currentTarget.value)}
          />
          <div class="muted">
            Get a key at {provider.keys_at}. It is stored encrypted on your PC and never shown again.
          </div>
          <div class="warn">
            With {provider.name}, your chats and what ZUL reads for them — screen text, pages, files it opens — are sent
            to {provider.name}. Local keeps everything on your PC.
          </div>
          <div class="row wrap">
            <button class="btn small" disabled={!canTestOrSave(provider, key, running)} onClick={() => void test()}>
              {running === "test" ? "Testing…" : "Test"}
            </button>
            <button
              class="btn small primary"
              disabled={!canTestOrSave(provider, key, running)}
              onClick={() => void save(provider.name)}
            >
              {running === "save" ? "Saving…" : "Use this model"}
            </button>
            {provider.has_key && (
              <button
                class="btn small danger"
                disabled={running !== null}
                onClick={() => void forget(provider.id, provider.name)}
              >
                {running === "forget" ? "Removing…" : "Remove key"}
              </button>
            )}
          </div>
        </>
      )}
      {chosen === LOCAL && config && config.provider !== LOCAL && (
        <div>
          <button class="btn small primary" disabled={running !== null} onClick={() => void backToLocal()}>
            {running === "local" ? "Switching…" : "Use the local model"}
          </button>
        </div>
      )}
      {slot.err && <div class="err">{slot.err}</div>}
      {slot.msg && <div class="muted">{slot.msg}</div>}
    </div>
  );
}

interface ChoiceProps {
  id: string;
  name: string;
  sub: string;
  chosen: string;
  choose: (id: string) => void;
}

function ProviderChoice({ id, name, sub, chosen, choose }: ChoiceProps) {
  return (
    <button
      class={id === chosen ? "set-provider set-provider-on" : "set-provider"}
      role="radio"
      aria-checked={id === chosen}
      onClick={() => choose(id)}
    >
      <b>{name}</b>
      <div class="set-provider-sub">{sub}</div>
    </button>
  );
}
