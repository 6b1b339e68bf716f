/** What the More page sums up from the live status. */
import type { Device, Task } from "../../client/records";
import { isActive } from "../../frame/home/home-rules";

/** At most two device cards: computers before phones, each kind in list order. */
export function deviceCards(devices: readonly Device[]): Device[] {
  const computers = devices.filter((d) => d.device_type !== "phone");
  const phones = devices.filter((d) => d.device_type === "phone");
  return [...computers, ...phones].slice(0, 2);
}

/** The phone row of the system card: its text and whether its dot is on. */
export function phoneSummary(devices: readonly Device[]): { text: string; on: boolean } {
  const phones = devices.filter((d) => d.device_type === "phone");
  const online = phones.filter((d) => d.online).length;
  if (!phones.length) return { text: "No phone paired", on: false };
  return { text: `${online} of ${phones.length} phones online`, on: online > 0 };
}

/** Running counts what Home counts as active, so the two places never disagree about the same tasks. */
export function taskCounts(tasks: readonly Task[]): { running: number; completed: number } {
  return {
    running: tasks.filter(isActive).length,
    completed: tasks.filter((t) => t.state === "COMPLETED").length,
  };
}
