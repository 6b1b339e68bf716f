/** What the voice view says back after a spoken command was routed. */
import type { RoutedResult } from "../../client/records";

/** The spoken confirmation of a routed result; empty when there is nothing to say. */
export function spokenConfirmation(result: RoutedResult | null | undefined): string {
  switch (result?.routed) {
    case "report":
      // A report's first line is its title and the second is blank: the findings follow.
      return result.text.split("\n").slice(2, 5).join(". ");
    case "open_workspace":
      return `Opening ${result.workspace}.`;
    case "open_app":
      return "Opening it.";
    case "chat":
      return "Sent to ZUL.";
    default:
      return "";
  }
}
