import { useEffect, useRef, useState } from "preact/hooks";
import { ask, errorText } from "../../client/api";
import { endpoint } from "../../client/contract";
import { useRead } from "../../client/read";
import { PairingOffer } from "../../client/records";
import { Icon } from "../../kit/icons";
import { fileOfWindowsPath, minutesSeconds, offerSeconds, savedCodeSeconds, secondsUntil } from "./pairing-rules";
import { usePanelShown } from "../../client/panel-shown";
import { DEFAULT_QR_PIXELS, QrCode, svgOwnWidth } from "./QrCode";
import "./pairing.css";

type Mode = "new" | "join";

const TABS: { mode: Mode; label: string }[] = [
  { mode: "new", label: "New device" },
  { mode: "join", label: "Add to existing" },
];

const EXPLANATIONS: Record<Mode, string> = {
  new: "Scan with the ZUL app to add this computer as a machine of its own — its own chats, tasks and memory. The phone can switch between machines.",
  join: "Scan with the ZUL app, then pick a machine the phone already has. This computer joins it and shares its chats, tasks and memory; work can then be sent to either. This computer restarts as part of that machine.",
};

/** "Pair a device": QR codes a phone scans to add this computer or to join it to a machine it has. */
export function PairingCard() {
  // Unknown or unreachable health counts as not joined: the pairing controls show.
  const health = useRead(() => ask(endpoint("health")), []).value;
  if (health?.role === "node") return <PartOfHub hub={health.hub} />;
  return <PairingControls />;
}

function PartOfHub({ hub }: { hub: string | null }) {
  return (
    <section class="col" data-pairing>
      <p class="lbl">Pair a device</p>
      <div class="card muted">
        This computer is part of <b>{hub ?? "another machine"}</b> and shares its chats, tasks and memory. Add phones
        and computers from the device icon on {hub ?? "that machine"}.
      </div>
    </section>
  );
}

function PairingControls() {
  const [mode, setMode] = useState<Mode>("new");
  // The shown offer and its deadline change together, so a new offer never meets the old zero.
  const [shown, setShown] = useState<{ offer: PairingOffer; deadline: number } | null>(null);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState<{ path: string; deadline: number } | null>(null);
  const [now, setNow] = useState(Date.now());
  // Only the newest offer request may show its answer; the renewal runs once per shown offer.
  const asked = useRef(0);
  const renewedFor = useRef<PairingOffer | null>(null);
  const busyNow = useRef(false);

  const requestOffer = async (wanted: Mode = mode): Promise<void> => {
    const ticket = ++asked.current;
    busyNow.current = true;
    setBusy(true);
    setError("");
    try {
      const answer = await ask(endpoint("pairing", {}, { mode: wanted }));
      if (ticket === asked.current) {
        const start = Date.now();
        setShown({ offer: answer, deadline: start + offerSeconds(answer) * 1000 });
        setNow(start);
      }
    } catch (failure) {
      if (ticket === asked.current) setError(errorText(failure));
    } finally {
      if (ticket === asked.current) {
        busyNow.current = false;
        setBusy(false);
      }
    }
  };

  const offer = shown?.offer ?? null;
  const secondsLeft = shown ? secondsUntil(shown.deadline, now) : 0;
  const shownPanel = usePanelShown();
  const counting = shownPanel && (offer !== null || saved !== null);

  // Countdowns are read from the clock, which ticks only while someone can see them: a collapsed
  // panel costs nothing, and on reopening every countdown is right at once.
  useEffect(() => {
    if (!counting) return undefined;
    setNow(Date.now());
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, [counting]);

  // A New device code is replaced when its two minutes are up; a failed renewal is not retried.
  useEffect(() => {
    if (!offer || offer.kind === "join" || secondsLeft > 0 || busyNow.current) return;
    if (renewedFor.current === offer) return;
    renewedFor.current = offer;
    void requestOffer("new");
  }, [secondsLeft, offer]);

  const chooseTab = (next: Mode): void => {
    if (next === mode) return;
    setMode(next);
    if (offer) void requestOffer(next);
    else if (busyNow.current) {
      // The first code, still on its way, is of the tab just left: its answer is not shown.
      asked.current += 1;
      busyNow.current = false;
      setBusy(false);
    }
  };

  const saveCode = async (): Promise<void> => {
    setError("");
    try {
      const answer = await ask(endpoint("pairingDownload"));
      const start = Date.now();
      setSaved({ path: answer.path, deadline: start + savedCodeSeconds(answer.expires_in) * 1000 });
      setNow(start);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const shownKind: Mode = offer?.kind === "join" ? "join" : "new";
  const savedLeft = saved ? secondsUntil(saved.deadline, now) : 0;

  return (
    <section class="col" data-pairing>
      <p class="lbl">Pair a device</p>
      <div class="card col">
        <div class="tabs pair-tabs" role="tablist" aria-label="What the phone should do">
          {TABS.map((tab) => (
            <button
              key={tab.mode}
              type="button"
              role="tab"
              aria-selected={tab.mode === mode}
              class={tab.mode === mode ? "tab tab-on" : "tab"}
              onClick={() => chooseTab(tab.mode)}
            >
              {tab.label}
            </button>
          ))}
        </div>
        <p class="muted">{EXPLANATIONS[mode]}</p>
        {mode === "join" && (
          <p class="warn small">
            Anything this computer has on its own stays on its disk but is no longer shown once it joins another
            machine.
          </p>
        )}
        {!offer && (
          <button type="button" class="btn primary" disabled={busy} onClick={() => void requestOffer()}>
            {busy
              ? "Making a QR code…"
              : mode === "new"
                ? "Show the New device QR code"
                : "Show the Add to existing QR code"}
          </button>
        )}
        {offer && (
          <div class="col center pair-offer">
            {offer.qr_svg ? (
              <QrCode
                svg={offer.qr_svg}
                label={shownKind === "join" ? "Add to existing QR code" : "New device QR code"}
                pixels={svgOwnWidth(offer.qr_svg) ?? DEFAULT_QR_PIXELS}
              />
            ) : (
              <div class="warn">{offer.qr_error || "No QR encoder installed."}</div>
            )}
            <div class="row center pair-code">
              {offer.code && <span class="mono pair-code-digits">{offer.code}</span>}
              <span class="chip s-green">
                {shownKind === "join"
                  ? secondsLeft > 0
                    ? `expires in ${minutesSeconds(secondsLeft)}`
                    : "expired"
                  : busy
                    ? "refreshing…"
                    : `refreshes in ${minutesSeconds(secondsLeft)}`}
              </span>
            </div>
            <p class="muted small center">
              Scan it from anywhere — the phone doesn’t need to be on the same <span class="nowrap">Wi-Fi</span>.
            </p>
            {shownKind !== "join" && (
              <button type="button" class="btn small" onClick={() => void saveCode()}>
                <Icon name="download" size={15} />
                Download QR code
              </button>
            )}
            {saved &&
              (savedLeft > 0 ? (
                <div class="card muted small center" data-saved-note>
                  Saved to <b>{fileOfWindowsPath(saved.path)}</b> in Downloads. Send it to the other device and choose
                  it with <b>Choose from photos</b> — works once, for another <b>{minutesSeconds(savedLeft)}</b>.
                </div>
              ) : (
                <div class="warn small center">That downloaded QR code has expired. Download a new one.</div>
              ))}
          </div>
        )}
        {error && <div class="err">{error}</div>}
      </div>
    </section>
  );
}
