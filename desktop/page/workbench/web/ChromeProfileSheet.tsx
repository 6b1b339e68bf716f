import { useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import { type ChromeProfile, ChromeProfiles } from "../../client/records";
import { Icon } from "../../kit/icons";
import { Sheet } from "../../kit/Sheet";

/** Which of the user's own Chrome profiles the web chat opens pages in; Chrome can be opened in one. */
export function ChromeProfileSheet({ onClose }: { onClose: () => void }) {
  const [answer, setAnswer] = useState<ChromeProfiles | null>(null);
  const [error, setError] = useState("");
  const [note, setNote] = useState("");
  // Answers that arrive after the sheet closed are dropped.
  const open = useRef(true);

  useEffect(() => {
    ask(endpoint("chromeProfiles")).then(
      (read) => open.current && setAnswer(read),
      (failure: unknown) => open.current && setError(errorText(failure)),
    );
    return () => {
      open.current = false;
    };
  }, []);

  const choose = (profile: ChromeProfile): void => {
    ask(endpoint("chromeProfileChoose"), { dir: profile.dir }).then(
      (chosen) => open.current && setAnswer(chosen),
      (failure: unknown) => open.current && setError(errorText(failure)),
    );
  };
  const openChrome = (profile: ChromeProfile): void => {
    setError("");
    setNote("");
    tell(endpoint("chromeOpen"), { dir: profile.dir }).then(
      () => open.current && setNote(`Opened Chrome as ${profile.name}.`),
      (failure: unknown) => open.current && setError(errorText(failure)),
    );
  };

  return (
    <Sheet title="Chrome profile" onClose={onClose}>
      <div class="body">
        <div class="muted tiny">The Web chat opens pages in your own Chrome, in this profile, with its logins.</div>
        {!answer && !error && <div class="muted">Reading Chrome’s profiles…</div>}
        {answer && !answer.available && <div class="muted">{answer.reason}</div>}
        {answer && (
          <div class="card flush col devrows">
            {answer.profiles.map((profile) => (
              <div key={profile.dir} class="switcher-row" data-profile={profile.dir}>
                <button
                  type="button"
                  class={profile.chosen ? "switcher-item switcher-item-on" : "switcher-item"}
                  aria-pressed={profile.chosen}
                  onClick={() => choose(profile)}
                >
                  <span class={profile.running ? "dot b-green" : "dot b-idle"} />
                  <span class="grow">
                    <b class="ellipsis">{profile.name}</b>
                    <span class="muted tiny ellipsis">
                      {profile.email || "Not signed in"}
                      {profile.running && " · open now"}
                    </span>
                  </span>
                  {profile.chosen && <Icon name="check" />}
                </button>
                <button
                  type="button"
                  class="switcher-rm switcher-rm-textual"
                  aria-label={`Open Chrome as ${profile.name}`}
                  onClick={() => openChrome(profile)}
                >
                  Open
                </button>
              </div>
            ))}
          </div>
        )}
        {note && <div class="card muted">{note}</div>}
        {error && <div class="err">{error}</div>}
      </div>
    </Sheet>
  );
}
