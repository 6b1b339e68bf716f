import { createContext } from "preact";
import { useContext } from "preact/hooks";

/**
 * Whether the open panel is on screen. The frame keeps the panel's views mounted while it is
 * collapsed, so nothing the user was doing is lost; views read this to stop polling meanwhile and
 * to refresh what they show when the panel opens again. Outside the frame a view counts as shown.
 */
export const PanelShown = createContext(true);

export function usePanelShown(): boolean {
  return useContext(PanelShown);
}
