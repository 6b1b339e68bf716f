import type { ComponentChildren, RefObject } from "preact";
import { useRef, useState } from "preact/hooks";
import { errorText, tell } from "../../client/api";
import { endpoint } from "../../client/contract";
import type { RoutedResult, Transcript } from "../../client/records";
import { Icon, MicOutline } from "../../kit/icons";
import { useEscapeToClose, useFocusInside } from "../../kit/Sheet";
import { RoutedResultCard } from "../routed/RoutedResultCard";
import { spokenConfirmation } from "./confirmation";
import { MicHelpCard } from "./MicHelpCard";
import { type Microphone, type RecorderPhase, useVoiceRecorder } from "./recorder";
import { NOTHING_HEARD_TEXT, nothingHeard, transcribe } from "./transcribe";
import "./voice.css";
import { ignore } from "../../client/ignore";

export const VOICE_INTRO = "Push to talk. Speaking again interrupts ZUL. Same router as typing.";

/**
 * What the push-to-talk button and the line above it say in each phase: the press is answered at
 * once, before the microphone is live, and the wait for the answer after Stop is shown too.
 */
const PHASE_LOOK: Readonly<
  Record<RecorderPhase, { chip: string; chipClass: string; button: string; buttonClass: string }>
> = {
  idle: { chip: "", chipClass: "", button: "Talk", buttonClass: "talkbtn" },
  // A press before the microphone is live cancels the start.
  starting: { chip: "Starting…", chipClass: "chip s-idle", button: "Cancel", buttonClass: "talkbtn talkbtn-wait" },
  recording: { chip: "Listening…", chipClass: "chip s-cyan", button: "Stop", buttonClass: "talkbtn talkbtn-rec" },
  "handing-over": {
    chip: "Transcribing…",
    chipClass: "chip s-amber",
    button: "Transcribing…",
    buttonClass: "talkbtn talkbtn-wait",
  },
};

interface Props {
  /** True inside the workspace's Voice mode; false as the talk button's overlay over the panel. */
  inFrame: boolean;
  onClose: () => void;
}

/** The hands-free panel: push to talk, what was heard, what the router did, and why not. */
export function VoiceOverlay({ inFrame, onClose }: Props) {
  const [transcript, setTranscript] = useState<Transcript | null>(null);
  const [result, setResult] = useState<RoutedResult | null>(null);
  // An error text, or a code beginning with "MIC_" that the help card explains.
  const [message, setMessage] = useState("");

  const handOver = async (audio: Blob): Promise<void> => {
    setMessage("");
    try {
      const answer = await transcribe(audio);
      setTranscript(answer.transcript);
      setResult(answer.result);
      if (nothingHeard(answer)) {
        setMessage(NOTHING_HEARD_TEXT);
        return;
      }
      const confirmation = spokenConfirmation(answer.result);
      if (confirmation) await tell(endpoint("speak"), { text: confirmation });
    } catch (error) {
      setMessage(errorText(error));
    }
  };
  const microphone = useVoiceRecorder(handOver, setMessage);

  useEscapeToClose(onClose);
  const box = useRef<HTMLElement>(null);
  return inFrame ? (
    <section class="voice-panel voice-in-frame" aria-label="Voice" ref={box}>
      <VoiceContent {...{ inFrame, onClose, transcript, result, message, microphone }} />
    </section>
  ) : (
    <ModalVoice box={box}>
      <VoiceContent {...{ inFrame, onClose, transcript, result, message, microphone }} />
    </ModalVoice>
  );
}

/** Over the panel the view is a dialog: the keyboard stays inside and returns to the talk button. */
function ModalVoice({ box, children }: { box: RefObject<HTMLElement>; children: ComponentChildren }) {
  useFocusInside(box);
  return (
    <section class="voice-panel" role="dialog" aria-modal="true" aria-label="Voice" ref={box} tabIndex={-1}>
      {children}
    </section>
  );
}

interface ContentProps extends Props {
  transcript: Transcript | null;
  result: RoutedResult | null;
  message: string;
  microphone: Microphone;
}

function VoiceContent({ inFrame, onClose, transcript, result, message, microphone }: ContentProps) {
  const { phase, toggle } = microphone;
  const look = PHASE_LOOK[phase];
  const recording = phase === "recording";
  return (
    <>
      <div class="row voice-head">
        <span class="lbl grow">Voice</span>
        {!inFrame && (
          <button type="button" class="ibtn" aria-label="Close voice" title="Close voice" onClick={onClose}>
            ✕
          </button>
        )}
      </div>
      <div class="muted">{VOICE_INTRO}</div>
      <div class={recording ? "voice-orb voice-orb-live" : "voice-orb"} aria-hidden="true">
        <i />
        <i />
        <i />
        <i />
        <i />
      </div>
      {/* The chip's room is kept, so the button does not move under the pointer between presses. */}
      <div class="voice-listening">{look.chip && <span class={look.chipClass}>{look.chip}</span>}</div>
      {/* Presses while the recording is handed over are ignored; the button stays focusable. */}
      <button
        type="button"
        class={look.buttonClass}
        aria-label={look.button}
        aria-disabled={phase === "handing-over" ? "true" : undefined}
        onClick={toggle}
      >
        {/* The stop square only once the microphone is live: until then there is nothing to stop. */}
        {recording ? <Icon name="stop" /> : <MicOutline size={38} />}
      </button>
      {transcript && (
        <div class="card">
          <div class="lbl">Heard</div>
          <div class="voice-heard-text">{`“${transcript.text}”`}</div>
          <div class="muted mono">{`${transcript.device} · ${transcript.seconds}s`}</div>
        </div>
      )}
      {result && <RoutedResultCard result={result} />}
      {message.startsWith("MIC_") ? <MicHelpCard code={message} /> : message && <div class="err">{message}</div>}
      <span class="grow" />
      <button type="button" class="btn" onClick={() => void tell(endpoint("voiceStop")).catch(ignore)}>
        Stop speaking
      </button>
    </>
  );
}
