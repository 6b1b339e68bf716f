/** The simulator's records as its test control answers them, for the end-to-end tests and benchmarks. */
export type { SeenRequest } from "./testControl.js";
export type { Device, HeardRecording, WorldData } from "./world/types.js";
