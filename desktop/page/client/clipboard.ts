import { ignore } from "./ignore";

/** Puts a text on the system clipboard; gives no sign either way (a refusal is left unnoticed). */
export function copyText(text: string): void {
  try {
    navigator.clipboard.writeText(text).catch(ignore);
  } catch {
    // No clipboard in this browser view.
  }
}
