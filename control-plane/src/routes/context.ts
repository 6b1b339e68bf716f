import type { Clock } from "../clock.js";
import type { EventLog } from "../events.js";
import type { Router } from "../http.js";
import type { Sandbox } from "../files.js";
import type { Agent } from "../world/agent.js";
import type { Captures } from "../world/captures.js";
import type { CommandRouter } from "../world/commands.js";
import type { Remote } from "../world/remote.js";
import type { Schedules } from "../world/schedules.js";
import type { World } from "../world/world.js";
import type { Interfaces } from "../phone-address.js";

/** Everything the routes of one API area may use. */
export interface Sim {
  world: World;
  agent: Agent;
  commands: CommandRouter;
  captures: Captures;
  remote: Remote;
  schedules: Schedules;
  sandbox: Sandbox;
  events: EventLog;
  clock: Clock;
  startedAt: number;
  /** Asks the process to stop the simulator. */
  quit: () => void;
  /** This machine's network interfaces (tests put their own). */
  networkInterfaces: () => Interfaces;
}

export type RouteArea = (api: Router, sim: Sim) => void;
