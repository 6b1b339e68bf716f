/**
 * Where the open panel is: the place, the workspace mode, the overlay drawn in place of the content
 * and the one sheet over the whole panel. Pure: the frame keeps it in a `useReducer`. Whether the
 * window is open is not here (see `use-panel-window.ts`): collapsing and reopening keep all of it.
 */
import { type Overlay, type Place, wantsWide, type WorkspaceMode } from "../kit/places";

/**
 * What covers the whole panel. The sheets trap the keyboard and cover the controls that open
 * another, so one at a time is all the user can reach.
 */
export type SheetName = "talk" | "settings" | "devices" | "phone";

/** The overlays drawn in place of the content. Devices is a sheet, however it is asked for. */
export type ContentOverlay = Exclude<Overlay, "devices">;

export interface Navigation {
  place: Place;
  mode: WorkspaceMode;
  overlay: ContentOverlay | null;
  sheet: SheetName | null;
}

export const START: Navigation = { place: "home", mode: "Chat", overlay: null, sheet: null };

export type NavigationAction =
  /** A place of the places bar (or Home's link to one): closes any overlay. */
  | { type: "switchPlace"; place: Place }
  /** A view's way into a workspace mode: closes any overlay. */
  | { type: "openMode"; mode: WorkspaceMode }
  /** The mode bar, or Voice mode closing back to Chat: the mode alone. */
  | { type: "setMode"; mode: WorkspaceMode }
  /** A view's request for an overlay; "devices" opens the devices sheet, as the header's button does. */
  | { type: "openOverlay"; overlay: Overlay }
  | { type: "closeOverlay" }
  | { type: "openSheet"; sheet: SheetName }
  /** Closes the named sheet; a close from a sheet no longer shown changes nothing. */
  | { type: "closeSheet"; sheet: SheetName };

export function navigate(state: Navigation, action: NavigationAction): Navigation {
  switch (action.type) {
    case "switchPlace":
      return { ...state, place: action.place, overlay: null };
    case "openMode":
      return { ...state, place: "workspace", mode: action.mode, overlay: null };
    case "setMode":
      return state.mode === action.mode ? state : { ...state, mode: action.mode };
    case "openOverlay":
      return action.overlay === "devices" ? { ...state, sheet: "devices" } : { ...state, overlay: action.overlay };
    case "closeOverlay":
      return state.overlay === null ? state : { ...state, overlay: null };
    case "openSheet":
      return state.sheet === action.sheet ? state : { ...state, sheet: action.sheet };
    case "closeSheet":
      return state.sheet === action.sheet ? { ...state, sheet: null } : state;
  }
}

/** Whether the window is asked for the wide panel (Web and Code). */
export const isWide = ({ place, mode }: Navigation): boolean => wantsWide(place, mode);

/**
 * The edge strip stands outside the panel; a sheet covers the strip's place, so it goes while one
 * is open. The talk overlay leaves it.
 */
export const edgeStripShown = ({ sheet }: Navigation): boolean => sheet === null || sheet === "talk";
