/** Where the agent's browser starts: the WhatsApp web client. */
export const START_ADDRESS = "https://web.whatsapp.com/";

export const WEB_ONLY_TEXT = "Only web addresses (http or https) open in ZUL’s browser.";
export const EMPTY_ADDRESS_TEXT = "Type a web address to open.";

// A scheme is letters before a colon; "localhost:3000" is a host with a port, not a scheme.
const SCHEME = /^([a-z][a-z0-9+.-]*):(?!\d)/i;

/**
 * Why an address typed for the agent's browser is not sent, or null when it may go. Only http and
 * https go (an address without a scheme is a web address); a `javascript:`, `file:` or `data:`
 * address would make the agent's browser run or read something the user did not mean to open.
 */
export function addressProblem(address: string): string | null {
  const typed = address.trim();
  if (typed === "") return EMPTY_ADDRESS_TEXT;
  const scheme = SCHEME.exec(typed)?.[1]?.toLowerCase();
  if (scheme !== undefined && scheme !== "http" && scheme !== "https") return WEB_ONLY_TEXT;
  return null;
}
