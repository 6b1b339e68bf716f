import { readFileSync, readdirSync } from "node:fs";

/** The fields of /proc/PID/stat after the command name, or undefined when the process is gone. */
function statFields(pid: number): string[] | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return undefined;
  }
}

/** `pid` and every process below it (the web view's helpers are children of the shell). */
export function processTree(pid: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const fields = statFields(Number(entry));
    if (fields) parents.set(Number(entry), Number(fields[1]));
  }
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of parents) {
      if (tree.has(parent) && !tree.has(child)) {
        tree.add(child);
        grew = true;
      }
    }
  }
  return [...tree];
}

/** CPU time used so far by each process of the tree, in clock ticks (user + system). */
export function treeCpuTicks(pid: number): Map<number, number> {
  const used = new Map<number, number>();
  for (const member of processTree(pid)) {
    const fields = statFields(member);
    // utime and stime are the 14th and 15th fields of the whole line, 12th and 13th here.
    if (fields) used.set(member, Number(fields[11]) + Number(fields[12]));
  }
  return used;
}

/** The process's command name (the web view's helpers: WebKitWebProces, WebKitNetworkPr). */
export function processName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return String(pid);
  }
}
