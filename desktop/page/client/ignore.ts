/** The handler of a failure nobody needs to hear of: a request sent and forgotten, a best-effort clean-up. */
export const ignore = (): void => undefined;
