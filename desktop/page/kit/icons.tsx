/**
 * The page's icon table: line pictures on a 24×24 grid in the current text colour. Filled icons
 * use the even-odd rule so inner shapes cut holes; an "s:" prefix draws that piece as a stroke.
 */
interface IconDef {
  size: number;
  filled: boolean;
  paths: string[];
}

const filled = (size: number, ...paths: string[]): IconDef => ({ size, filled: true, paths });
const outlined = (size: number, ...paths: string[]): IconDef => ({ size, filled: false, paths });

export const ICONS = {
  mic: filled(24, "M12 2a4 4 0 0 0-4 4v6a4 4 0 0 0 8 0V6a4 4 0 0 0-4-4z", "s:M5 11a7 7 0 0 0 14 0M12 18v3.5"),
  home: filled(22, "M3 11 12 3l9 8v9a1 1 0 0 1-1 1h-5v-6H9v6H4a1 1 0 0 1-1-1z"),
  devices: filled(
    22,
    "M2 5a2 2 0 0 1 2-2h13a2 2 0 0 1 2 2v2h-2V5H4v9h9v2H4a2 2 0 0 1-2-2zM6 18h7v2H6z",
    "M16 9h5a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1h-5a1 1 0 0 1-1-1V10a1 1 0 0 1 1-1zm1.5 9.5h2V20h-2z",
  ),
  files: filled(22, "M3 6a2 2 0 0 1 2-2h4.2l2 2H19a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"),
  chat: filled(
    22,
    "M5 3h14a3 3 0 0 1 3 3v9a3 3 0 0 1-3 3h-8l-5 4v-4H5a3 3 0 0 1-3-3V6a3 3 0 0 1 3-3zm2 5.5v2h10v-2zm0 4v2h6v-2z",
  ),
  person: filled(22, "M12 3a4 4 0 1 1 0 8 4 4 0 0 1 0-8z", "M4 20c0-4 3.6-7 8-7s8 3 8 7v1H4z"),
  monitor: filled(
    22,
    "M3 5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2zm2 0v10h14V5z",
    "M8 19h8v2H8z",
  ),
  phone: filled(22, "M7 2h10a2 2 0 0 1 2 2v16a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2zm4 16v1.6h2V18z"),
  stop: filled(22, "M7 5h10a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2z"),
  bolt: filled(20, "M13.5 2 4 14h7l-1.5 8L19 10h-7z"),
  bell: filled(20, "M12 2a6 6 0 0 0-6 6v4l-2 4h16l-2-4V8a6 6 0 0 0-6-6z", "M9.5 18a2.5 2.5 0 0 0 5 0z"),
  more: filled(
    20,
    "M5 3h4a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zm10 0h4a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2h-4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM5 13h4a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4a2 2 0 0 1 2-2zm10 0h4a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2h-4a2 2 0 0 1-2-2v-4a2 2 0 0 1 2-2z",
  ),
  clipboard: filled(
    20,
    "M9 2h6a1 1 0 0 1 1 1v1h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2V3a1 1 0 0 1 1-1zm-1 9v2h8v-2zm0 4v2h5v-2z",
  ),
  shield: filled(20, "M12 2 4 5v6c0 5 3.4 9.3 8 11 4.6-1.7 8-6 8-11V5z"),
  chart: filled(20, "M4 13h4v8H4zM10 8h4v13h-4zM16 3h4v18h-4z"),
  clock: filled(20, "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm-1 4v7h6v-2h-4V6z"),
  brain: filled(
    20,
    "M9 3a3 3 0 0 0-3 3 3 3 0 0 0-3 3v2a3 3 0 0 0 1 2.2A3 3 0 0 0 6 18a3 3 0 0 0 3 3h2V3z",
    "M13 3v18h2a3 3 0 0 0 3-3 3 3 0 0 0 2-4.8A3 3 0 0 0 21 11V9a3 3 0 0 0-3-3 3 3 0 0 0-3-3z",
  ),
  list: filled(20, "M3 5h3v3H3zm5 0h13v3H8zM3 10.5h3v3H3zm5 0h13v3H8zM3 16h3v3H3zm5 0h13v3H8z"),
  smile: outlined(20, "M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z", "M8.5 14a4.5 4.5 0 0 0 7 0", "M9 9.5h.01M15 9.5h.01"),
  dots: outlined(20, "M5 12h.01M12 12h.01M19 12h.01"),
  back: outlined(20, "M15 5l-7 7 7 7"),
  // A gear: eight teeth around a hub, so it reads as settings and not as brightness.
  settings: outlined(
    20,
    "M18.75 10.13L21.36 10.39L21.36 13.61L18.75 13.87A7 7 0 0 1 18.09 15.45L19.76 17.48L17.48 19.76L15.45 18.09A7 7 0 0 1 13.87 18.75L13.61 21.36L10.39 21.36L10.13 18.75A7 7 0 0 1 8.55 18.09L6.52 19.76L4.24 17.48L5.91 15.45A7 7 0 0 1 5.25 13.87L2.64 13.61L2.64 10.39L5.25 10.13A7 7 0 0 1 5.91 8.55L4.24 6.52L6.52 4.24L8.55 5.91A7 7 0 0 1 10.13 5.25L10.39 2.64L13.61 2.64L13.87 5.25A7 7 0 0 1 15.45 5.91L17.48 4.24L19.76 6.52L18.09 8.55A7 7 0 0 1 18.75 10.13z",
    "M12 9a3 3 0 1 1 0 6 3 3 0 0 1 0-6z",
  ),
  globe: outlined(
    20,
    "M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z",
    "M3 12h18",
    "M12 3c2.5 2.5 3.5 5.5 3.5 9s-1 6.5-3.5 9M12 3c-2.5 2.5-3.5 5.5-3.5 9s1 6.5 3.5 9",
  ),
  code: outlined(20, "M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16"),
  plus: outlined(20, "M12 5v14M5 12h14"),
  send: filled(19, "M3 11 21 3l-8 18-2.2-7.8z"),
  play: filled(19, "M7 4.5v15a1 1 0 0 0 1.5.9l12-7.5a1 1 0 0 0 0-1.8l-12-7.5A1 1 0 0 0 7 4.5z"),
  swap: filled(19, "M7 3 3 7l4 4V8h11V6H7zm10 10v3H6v2h11v3l4-4z"),
  download: filled(19, "M11 3h2v9.6l3.3-3.3 1.4 1.4-5.7 5.7-5.7-5.7 1.4-1.4 3.3 3.3zM4 18h16v3H4z"),
  check: outlined(19, "M5 12.5l4.5 4.5L19 7.5"),
  clip: outlined(19, "M20 11.5l-8 8a5 5 0 0 1-7-7l8.5-8.5a3.3 3.3 0 0 1 4.7 4.7l-8.5 8.5a1.7 1.7 0 0 1-2.4-2.4L15 7"),
  trash: filled(18, "M9 2h6l1 2h4v2H4V4h4zM5 8h14l-1 13a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1z"),
  chev: outlined(18, "M9 6l6 6-6 6"),
  speaker: filled(
    17,
    "M3 9h4l5-4v14l-5-4H3z",
    "M15 8.5a5 5 0 0 1 0 7l-1.4-1.4a3 3 0 0 0 0-4.2zM17.8 5.7a9 9 0 0 1 0 12.6l-1.4-1.4a7 7 0 0 0 0-9.8z",
  ),
} satisfies Record<string, IconDef>;

export type IconName = keyof typeof ICONS;

function Shape({ d, filledIcon, width }: { d: string; filledIcon: boolean; width: number }) {
  if (filledIcon && !d.startsWith("s:")) return <path d={d} fill="currentColor" fill-rule="evenodd" />;
  return (
    <path
      d={d.replace(/^s:/, "")}
      fill="none"
      stroke="currentColor"
      stroke-width={width}
      stroke-linecap="round"
      stroke-linejoin="round"
    />
  );
}

/** A named icon at its table size unless `size` says otherwise; hidden from assistive technology. */
export function Icon({ name, size }: { name: IconName; size?: number }) {
  const def: IconDef = ICONS[name];
  const px = size ?? def.size;
  return (
    <svg width={px} height={px} viewBox="0 0 24 24" aria-hidden="true" focusable="false" data-icon={name}>
      {def.paths.map((d) => (
        <Shape key={d} d={d} filledIcon={def.filled} width={2} />
      ))}
    </svg>
  );
}

/** The talk button's microphone outline (16 px unless told). */
export function MicOutline({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false" data-icon="mic-outline">
      <Shape d="M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3z" filledIcon={false} width={1.9} />
      <Shape d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M9 21h6" filledIcon={false} width={1.9} />
    </svg>
  );
}
