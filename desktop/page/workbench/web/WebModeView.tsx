import { useState } from "preact/hooks";
import { WebChatBridge } from "../../conversation/webchat/WebChatBridge";
import { guarded } from "../../kit/guarded";
import { FreelancerAssistant } from "../freelancer/FreelancerAssistant";
import { BrowserPane, launchAgentBrowser } from "./BrowserPane";
import "./web.css";
import { ignore } from "../../client/ignore";

export type WebTab = "chat" | "freelancer" | "browser";

const TABS: readonly (readonly [WebTab, string])[] = [
  ["chat", "Chats"],
  ["freelancer", "Freelancer"],
  ["browser", "Browser"],
];

// Each sub-view keeps its own faults: the switcher goes on working.
const SUB_VIEWS = {
  chat: guarded(WebChatBridge, "Chats"),
  freelancer: guarded(FreelancerAssistant, "Freelancer"),
  browser: guarded(BrowserPane, "Browser"),
};

/** The agent at work in a web browser: the web chat, the Freelancer assistant and the browser pane. */
export function WebModeView() {
  const [tab, setTab] = useState<WebTab>("chat");
  const SubView = SUB_VIEWS[tab];
  return (
    <div class="web-mode">
      <div class="row cstrip" role="group" aria-label="Web tools">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            class={key === tab ? "btn small btn-on" : "btn small"}
            aria-pressed={key === tab}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
        <span class="grow" />
        <button type="button" class="btn small" onClick={() => void launchAgentBrowser().catch(ignore)}>
          Launch ZUL browser
        </button>
      </div>
      {/* Keyed by the tab: switching drops the state of the one left. */}
      <SubView key={tab} />
    </div>
  );
}
