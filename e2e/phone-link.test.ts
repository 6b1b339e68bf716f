import { execFile } from "node:child_process";
import http from "node:http";
import { promisify } from "node:util";
import { afterAll, beforeAll, expect, test } from "vitest";
import { startSimulator, type RunningSimulator } from "@zul/test-support/simulator";

// The phone reaches this machine on its home network, never on the loopback: the simulator gives
// it the app there, and nothing else. A network card in this test's own namespace plays the
// home network (a bridge with no ports: a network card of this machine alone), so another machine's requests come from a real non-loopback address.
const LAN = "192.168.77.1";
const run = promisify(execFile);

let simulator: RunningSimulator;

beforeAll(async () => {
  if (process.env["ZUL_ISOLATED"] !== "1") {
    throw new Error("run this test under .tools/isolated.sh: it adds a network card to a namespace of its own");
  }
  await run("ip", ["link", "add", "zulphone", "type", "bridge"]);
  await run("ip", ["addr", "add", `${LAN}/24`, "dev", "zulphone"]);
  await run("ip", ["link", "set", "zulphone", "up"]);
  simulator = await startSimulator();
}, 60_000);

afterAll(async () => {
  await simulator?.stop();
  await run("ip", ["link", "del", "zulphone"]).catch(() => undefined);
});

interface Answer {
  status: number;
  body: Buffer;
}

/** A GET to `url` sent from `from` (the phone's side when it is the LAN address). */
function get(url: string, from: string, headers: Record<string, string> = {}): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const request = http.get(url, { localAddress: from, headers }, (response) => {
      const parts: Buffer[] = [];
      response.on("data", (part: Buffer) => parts.push(part));
      response.on("end", () => resolve({ status: response.statusCode ?? 0, body: Buffer.concat(parts) }));
    });
    request.on("error", reject);
  });
}

test("the phone fetches the app from the QR code's link; from another machine nothing else answers", async () => {
  const apk = await simulator.call<{ url: string; bytes: number }>("GET", "/api/apk");
  expect(apk.url).toMatch(new RegExp(`^http://${LAN.replaceAll(".", "\\.")}:8765/apk/[\\w-]+$`));

  const fetched = await get(apk.url, LAN);
  expect(fetched.status).toBe(200);
  expect(fetched.body.length).toBe(apk.bytes);

  const bearer = { Authorization: `Bearer ${simulator.token}` };
  for (const [url, from] of [
    [`http://${LAN}:8765/api/devices`, LAN], // the API on the phone's address
    ["http://127.0.0.1:8765/api/devices", LAN], // the API on the loopback, from another address
    [`http://${LAN}:8765/api/files/download?path=notes.txt`, LAN],
  ] as const) {
    const refused = await get(url, from, bearer);
    expect(refused.status, url).toBe(403);
    expect(refused.body.toString(), url).toContain("Only the phone app's download link is served to other machines.");
  }
  // The event stream: no upgrade for another machine.
  const upgrade = await new Promise<number>((resolve, reject) => {
    const request = http.get(`http://${LAN}:8765/ws/events`, {
      localAddress: LAN,
      headers: {
        Connection: "Upgrade",
        Upgrade: "websocket",
        "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
      },
    });
    request.on("upgrade", () => resolve(101));
    request.on("response", (response) => resolve(response.statusCode ?? 0));
    request.on("error", reject);
  });
  expect(upgrade).toBe(403);

  // This machine is still served on the loopback, with its token as always.
  const own = await get("http://127.0.0.1:8765/api/devices", "127.0.0.1", bearer);
  expect(own.status).toBe(200);
});
