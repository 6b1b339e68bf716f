import { afterEach, beforeEach } from "vitest";
import { cleanup } from "@testing-library/preact";
import { resetClientForTests } from "../client/api";
import { resetLiveStatusForTests } from "../client/live-status";
import { clearDraftsForTests } from "../kit/drafts";
import { installFakeBridge, installFakeControlPlane, type FakeBridge, type FakeControlPlane } from "./fakes";

export interface ViewFakes {
  cp: FakeControlPlane;
  shell: FakeBridge;
}

/**
 * For a view test file: before each test a fresh page (client, live status), a fake shell and a
 * fake control plane; after it, everything unmounted and restored. Read the fakes in the tests.
 */
export function useViewFakes(): ViewFakes {
  const fakes = {} as ViewFakes;
  beforeEach(() => {
    resetClientForTests();
    resetLiveStatusForTests();
    clearDraftsForTests();
    fakes.shell = installFakeBridge();
    fakes.cp = installFakeControlPlane();
  });
  afterEach(() => {
    cleanup();
    fakes.cp.restore();
    fakes.shell.restore();
  });
  return fakes;
}

/** The JSON body of the n-th request seen under `"METHOD /path"`. */
export function sentBody(cp: FakeControlPlane, key: string, index = 0): unknown {
  const body = cp.seen(key)[index]?.body;
  return typeof body === "string" ? JSON.parse(body) : body;
}
