/** The name of the computer the simulator plays: actions without a target header run here. */
export const SELF_DEVICE = "ALEX-DESKTOP";
