/** Small rules of the pairing and phone-app cards. */
import { timeAgo } from "../../client/time";
import { oneDecimal } from "../files/format-size";

/** Seconds as whole minutes, a colon and two-digit seconds: 125 reads "2:05". */
export function minutesSeconds(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** The file name of a Windows path: what follows its last backslash. */
export function fileOfWindowsPath(path: string): string {
  return path.slice(path.lastIndexOf("\\") + 1);
}

/** A New device code is replaced every two minutes, whatever its own lifetime. */
export const NEW_DEVICE_SECONDS = 120;

/** The countdown a freshly shown offer starts from. */
export function offerSeconds(offer: { kind: string; expires_in: number }): number {
  return offer.kind === "join" ? Math.max(0, Math.floor(offer.expires_in)) : NEW_DEVICE_SECONDS;
}

/** How long a saved code works from now: its own lifetime, at most two minutes. */
export function savedCodeSeconds(expiresIn: number): number {
  return Math.max(0, Math.min(NEW_DEVICE_SECONDS, expiresIn));
}

/** "{size} MB · built {age} · single use, expires in {minutes} minutes" of a phone-app answer. */
export function appSizeLine(answer: { bytes: number | null; built: number | null; expires_in: number | null }): string {
  const size = oneDecimal(answer.bytes ?? 0, 1024 * 1024);
  const minutes = Math.round((answer.expires_in ?? 0) / 60);
  return `${size} MB · built ${timeAgo(answer.built)} · single use, expires in ${minutes} minutes`;
}

/** Whole seconds from `now` to `deadline` (both in ms), never below zero. */
export function secondsUntil(deadline: number, now: number): number {
  return Math.max(0, Math.round((deadline - now) / 1000));
}
