import { Icon } from "../../kit/icons";
import { MarkImage } from "../../kit/MarkImage";
import { cardKind } from "./card-rules";

/** A card kind's own picture: the brand marks, the ZUL mark, or the chat icon for a user's chat. */
export function KindIcon({ kind }: { kind: string | null | undefined }) {
  switch (cardKind(kind)) {
    case "vscode":
      return <img class="brandlogo" src="logos/vscode.png" alt="VS Code" />;
    case "agent":
      return <MarkImage size={20} />;
    case "freelance":
      return <img class="brandlogo" src="logos/freelancer.svg" alt="Freelancer" />;
    case "web":
      return <img class="brandlogo" src="logos/chrome.png" alt="Chrome" />;
    case "custom":
      return <Icon name="chat" />;
  }
}

/** The icon box of a card or of the dialog's preview: an own picture wins over the kind's. */
export function CardIconBox({ kind, picture }: { kind: string | null | undefined; picture?: string | null }) {
  const logo = picture || cardKind(kind) !== "custom";
  return (
    <span class={`dir-icon${logo ? " dir-icon-logo" : ""}${picture ? " dir-icon-own" : ""}`}>
      {picture ? <img src={picture} alt="" /> : <KindIcon kind={kind} />}
    </span>
  );
}
