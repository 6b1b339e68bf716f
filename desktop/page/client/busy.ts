import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { errorText, unreachableText } from "./api";
import { LiveStatus } from "./live-status";

export interface BusySlot {
  /** The name of the running action (the newest, when several took the slot); empty when none runs. */
  busy: string;
  /** Whether this action runs now, also while a newer one took the slot over. */
  isRunning(name: string): boolean;
  /** The red error line: `errorText` of the last failed action. */
  err: string;
  /** The view's message line; cleared when an action starts. */
  msg: string;
  /**
   * Runs one action through the slot and answers its result, or undefined when it failed or
   * another action still holds the slot (the view's buttons are disabled then anyway).
   */
  run<T>(name: string, action: () => Promise<T> | T, options?: RunOptions): Promise<T | undefined>;
  setMsg(text: string): void;
  setErr(text: string): void;
}

export interface RunOptions {
  /**
   * Runs even while another action holds the slot (an action whose control is not disabled
   * while busy, such as sending typed text): the slot shows the newest running action and is
   * free again once every action that took it has finished.
   */
  takeOver?: boolean;
}

/** The one busy slot every view that acts for the user runs its actions through. */
export function useBusySlot(): BusySlot {
  // The names of the running actions, oldest first, as last drawn.
  const [running, setRunning] = useState<readonly string[]>([]);
  const [err, setErr] = useState("");
  const [msg, setMsg] = useState("");
  // The names of the running actions, oldest first; read by actions that outlive a draw.
  const holders = useRef<{ name: string }[]>([]);
  const run = useCallback(
    async <T>(name: string, action: () => Promise<T> | T, options?: RunOptions): Promise<T | undefined> => {
      if (holders.current.length && !options?.takeOver) return undefined;
      const mine = { name };
      holders.current = [...holders.current, mine];
      setRunning(holders.current.map((held) => held.name));
      setMsg("");
      setErr("");
      try {
        return await action();
      } catch (error) {
        setErr(errorText(error));
        return undefined;
      } finally {
        holders.current = holders.current.filter((held) => held !== mine);
        setRunning(holders.current.map((held) => held.name));
      }
    },
    [],
  );
  // An error that only said the control plane was down is stale once the live status is back:
  // it goes then, instead of standing under a panel that works again.
  const errNow = useRef(err);
  errNow.current = err;
  useEffect(() => {
    let offline = !LiveStatus.snapshot.online;
    return LiveStatus.subscribe((snapshot) => {
      if (offline && snapshot.online && errNow.current === unreachableText()) setErr("");
      offline = !snapshot.online;
    });
  }, []);
  const busy = running[running.length - 1] ?? "";
  const isRunning = (name: string): boolean => running.includes(name);
  return { busy, isRunning, err, msg, run, setMsg, setErr };
}
