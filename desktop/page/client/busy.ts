import { useCallback, useRef, useState } from "preact/hooks";
import { errorText } from "./api";

export interface BusySlot {
  /** The name of the running action; empty when none runs. */
  busy: string;
  /** The red error line: `errorText` of the last failed action. */
  err: string;
  /** The view's message line; cleared when an action starts. */
  msg: string;
  /**
   * Runs one action through the slot and answers its result, or undefined when it failed or
   * another action still holds the slot (the view's buttons are disabled then anyway).
   */
  run<T>(name: string, action: () => Promise<T> | T): Promise<T | undefined>;
  setMsg(text: string): void;
  setErr(text: string): void;
}

/** The one busy slot every view that acts for the user runs its actions through. */
export function useBusySlot(): BusySlot {
  const [busy, setBusy] = useState("");
  const [err, setErr] = useState("");
  const [msg, setMsg] = useState("");
  const holder = useRef("");
  const run = useCallback(async <T>(name: string, action: () => Promise<T> | T): Promise<T | undefined> => {
    if (holder.current) return undefined;
    holder.current = name;
    setBusy(name);
    setMsg("");
    setErr("");
    try {
      return await action();
    } catch (error) {
      setErr(errorText(error));
      return undefined;
    } finally {
      holder.current = "";
      setBusy("");
    }
  }, []);
  return { busy, err, msg, run, setMsg, setErr };
}
