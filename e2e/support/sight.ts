import type { Locator } from "playwright-core";

/** The rows of the window that the boxes clipping `target` (and the window itself) leave it. */
function clipOf(target: Locator): Promise<{ top: number; bottom: number }> {
  return target.evaluate((element: Element) => {
    let top = 0;
    let bottom = window.innerHeight;
    for (let at = element.parentElement; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.overflowY === "visible" && style.overflowX === "visible") continue;
      const clip = at.getBoundingClientRect();
      top = Math.max(top, clip.top);
      bottom = Math.min(bottom, clip.bottom);
    }
    return { top, bottom };
  });
}

/**
 * Why `target` is out of the user's sight, or "" when it is in sight: drawn, inside the window
 * and every box that clips it (as much of it as the smallest of them can hold), and not covered
 * (the places bar, the talk button) where it shows.
 */
export async function outOfSight(target: Locator): Promise<string> {
  const clip = await clipOf(target);
  return target.evaluate((element: Element, { top, bottom }) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return "it is not drawn";
    const room = bottom - top;
    const where = `its box ${Math.round(box.top)}–${Math.round(box.bottom)} px, the room ${Math.round(top)}–${Math.round(bottom)} px`;
    if (box.top < top - 1 || Math.min(box.bottom, box.top + room) > bottom + 1) return `it is cut: ${where}`;
    const shownBottom = Math.min(box.bottom, bottom);
    const x = box.left + Math.min(box.width / 2, 24);
    for (const y of [box.top + 3, (box.top + shownBottom) / 2, shownBottom - 3]) {
      const hit = document.elementFromPoint(x, y);
      if (!hit || !(element === hit || element.contains(hit)))
        return `it is covered at ${Math.round(x)},${Math.round(y)} by ${hit ? hit.outerHTML.slice(0, 80) : "nothing"}`;
    }
    return "";
  }, clip);
}

/** The rows where `target` can be seen, in window pixels: those its clipping boxes leave, above the places bar. */
export async function roomOf(target: Locator): Promise<{ top: number; bottom: number }> {
  const { top, bottom } = await clipOf(target);
  const bar = await target.page().locator("nav.places").boundingBox();
  return { top, bottom: Math.min(bottom, bar?.y ?? bottom) };
}
