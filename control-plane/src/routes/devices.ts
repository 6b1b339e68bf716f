import { randomBytes, randomInt } from "node:crypto";
import QRCode from "qrcode";
import { HttpError, nonEmptyText, objectBody, optionalFlag, optionalText, queryNumber } from "../http.js";
import type { Device, PairingOffer } from "../world/types.js";
import type { RouteArea, Sim } from "./context.js";
import { phoneAddress } from "../phone-address.js";

/** Seconds a pairing code stays valid; a join code is shorter-lived, like the real one. */
export const PAIRING_SECONDS = { new: 600, join: 180 } as const;
/** Seconds the phone app's download link stays valid. */
const APK_LINK_SECONDS = 900;
/** Where single-use download links are served, without the bearer token. */
export const LINK_PREFIX = "/apk/";
/** The most bytes a served app package holds, whatever size a test gives the world's package. */
const APK_SERVED_LIMIT = 64 * 1024 * 1024;
/** Letters that cannot be mistaken for one another on a phone screen. */
const CODE_LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

/** Devices, pairing, handoff, the connection log, Syncthing and the phone app. */
export const deviceRoutes: RouteArea = (api, sim) => {
  const { world } = sim;
  /** Unused phone-app links: token → when it expires. */
  const apkLinks = new Map<string, number>();

  // This PC is always seen just now; the others as last heard from.
  api.get("/api/devices", () => world.data.devices.map((d) => (d.self ? { ...d, last_seen: world.now() } : d)));
  api.post("/api/devices/:id/revoke", ({ params, body }) => {
    const device = world.data.devices.find((d) => d.id === params["id"]);
    if (!device) throw new HttpError(404, `device ${params["id"]} not found`);
    if (device.self)
      throw new HttpError(409, {
        detail: "This PC cannot be removed from itself.",
        next_step: "Remove it from another device.",
      });
    const lost = optionalFlag(objectBody(body), "lost");
    if (device.admin && !lost)
      throw new HttpError(409, {
        detail: "The admin phone can only be removed as lost.",
        next_step: "Confirm that the phone is lost to remove it.",
      });
    world.change("device.revoked", { id: device.id, name: device.name, lost }, (data) => {
      data.devices = data.devices.filter((d) => d !== device);
      data.connection_log.unshift(logEntry(sim, device, "removed", false));
    });
    return { ok: true };
  });
  api.get("/api/devices/log", ({ url }) => {
    const limit = Math.max(0, Math.floor(queryNumber(url, "limit", 80)));
    return world.data.connection_log.slice(0, limit);
  });
  api.post("/api/handoff", ({ body, target }) => {
    const name = nonEmptyText(objectBody(body), "to");
    const device = world.data.devices.find((d) => d.name === name);
    if (!device) throw new HttpError(404, `no paired device is called ${name}`);
    // The work is on the computer the request targets, or on this PC without a target.
    const current = target ?? world.data.devices.find((d) => d.self)?.name;
    if (device.name === current) throw new HttpError(409, { detail: `The work is already on ${name}.` });
    if (device.device_type === "phone")
      throw new HttpError(409, {
        detail: `${name} is a phone; work continues on computers only.`,
        next_step: "Pick a computer.",
      });
    if (!device.online)
      throw new HttpError(409, { detail: `${name} is offline.`, next_step: `Wake ${name} and try again.` });
    const active = world.data.tasks.find((t) => t.workspace && ["EXECUTING", "VERIFYING", "CONTEXT"].includes(t.state));
    const ws = active ? world.data.workspaces.find((w) => w.id === active.workspace) : undefined;
    world.change("device.handoff", { to: name, workspace: ws?.name ?? null }, () => {
      if (active) active.device = name;
    });
    return { device: name, ...(ws ? { workspace: ws.name } : {}) };
  });
  api.get("/api/syncthing", () => world.data.syncthing);

  api.post("/api/devices/pairing", async ({ url }) => {
    const mode = url.searchParams.get("mode") ?? "new";
    if (mode !== "new" && mode !== "join") throw new HttpError(422, "mode must be new or join");
    const offer = createOffer(sim, mode);
    return { ...(await describeOffer(sim, offer)), kind: mode };
  });
  api.post("/api/devices/pairing/download", async () => {
    const now = world.now();
    const offer = world.data.pairing.find((o) => o.kind === "new" && o.expires_at > now) ?? createOffer(sim, "new");
    const png = await QRCode.toBuffer(pairingLink(sim, offer), { type: "png", margin: 2, width: 480 });
    const path = await sim.sandbox.saveDownload(`zul-pairing-${offer.code}.png`, png);
    world.change("device.pairing_saved", { path });
    return { path, expires_in: Math.max(0, offer.expires_at - now) };
  });
  // What a new phone or computer calls with the code it scanned or was told.
  api.post("/api/devices/pairing/claim", ({ body }) => {
    const fields = objectBody(body);
    const code = nonEmptyText(fields, "code").trim().toUpperCase();
    const name = nonEmptyText(fields, "name").trim();
    const deviceType = optionalText(fields, "device_type", "phone");
    const now = world.now();
    const offer = world.data.pairing.find((o) => o.code === code);
    if (!offer)
      throw new HttpError(404, {
        detail: "That pairing code is not known.",
        next_step: "Show a new QR code on the PC.",
      });
    if (offer.expires_at <= now)
      throw new HttpError(410, {
        detail: "That pairing code has expired.",
        next_step: "Show a new QR code on the PC.",
      });
    const device: Device = {
      id: world.id("dev"),
      name,
      self: false,
      online: true,
      device_type: deviceType,
      zul_address: deviceType === "phone" ? null : `100.64.0.${20 + (world.data.devices.length % 200)}:8765`,
      last_seen: now,
      admin: false,
    };
    world.change("device.paired", { id: device.id, name, kind: offer.kind }, (data) => {
      data.pairing = data.pairing.filter((o) => o !== offer);
      data.devices.push(device);
      data.connection_log.unshift(logEntry(sim, device, "paired", true));
    });
    return device;
  });

  api.get("/api/apk", async ({ req }) => {
    const { apk } = world.data;
    if (!apk.available)
      return { available: false, reason: apk.reason || "The phone app has not been built on this PC." };
    // The phone scans the link, so it names an address of this machine that a phone could reach;
    // without one, the address this request reached (where the simulator serves the package).
    const reached = /^[\w.:[\]-]+$/.test(req.headers.host ?? "") ? (req.headers.host as string) : "127.0.0.1:8765";
    const lan = phoneAddress(sim.networkInterfaces());
    const host = lan ? `${lan}:${portOf(reached)}` : reached;
    const token = randomBytes(12).toString("base64url");
    const now = world.now();
    for (const [old, expires] of apkLinks) if (expires <= now) apkLinks.delete(old);
    apkLinks.set(token, now + APK_LINK_SECONDS);
    const url = `http://${host}${LINK_PREFIX}${token}`;
    world.change("device.apk_link", {});
    return {
      available: true,
      url,
      bytes: apk.bytes,
      built: apk.built,
      expires_in: APK_LINK_SECONDS,
      ...(await qr(url)),
    };
  });
  api.get(`${LINK_PREFIX}:token`, ({ params, res }) => {
    const token = params["token"] ?? "";
    const expires = apkLinks.get(token);
    if (expires === undefined) throw new HttpError(404, "This download link is not known or was already used.");
    apkLinks.delete(token);
    if (expires <= world.now()) throw new HttpError(410, "This download link has expired.");
    const size = Math.max(0, Math.min(Math.floor(Number(world.data.apk.bytes) || 0), APK_SERVED_LIMIT));
    world.change("device.apk_downloaded", { bytes: size });
    res.writeHead(200, {
      "Content-Type": "application/vnd.android.package-archive",
      "Content-Length": size,
      "Content-Disposition": 'attachment; filename="zul.apk"',
    });
    // A stand-in package: the right size, zero bytes, sent in pieces.
    const piece = Buffer.alloc(64 * 1024);
    let left = size;
    const more = (): void => {
      while (left > 0) {
        const chunk = piece.subarray(0, Math.min(piece.length, left));
        left -= chunk.length;
        if (!res.write(chunk)) {
          res.once("drain", more);
          return;
        }
      }
      res.end();
    };
    more();
  });
};

function createOffer(sim: Sim, kind: "new" | "join"): PairingOffer {
  const now = sim.world.now();
  const code = Array.from({ length: 6 }, () => CODE_LETTERS[randomInt(CODE_LETTERS.length)]).join("");
  const offer: PairingOffer = {
    id: sim.world.id("pair"),
    kind,
    code,
    created_at: now,
    expires_at: now + PAIRING_SECONDS[kind],
  };
  sim.world.change("device.pairing_offered", { kind }, (data) => {
    // Expired offers are of no use to anyone; keep the list short.
    data.pairing = [...data.pairing.filter((o) => o.expires_at > now), offer];
  });
  return offer;
}

/** The port of a Host header value; 80 when it names none. */
function portOf(host: string): string {
  return /:(\d+)$/.exec(host)?.[1] ?? "80";
}

function pairingLink(sim: Sim, offer: PairingOffer): string {
  const self = sim.world.data.devices.find((d) => d.self);
  return `zul://pair?code=${offer.code}&kind=${offer.kind}&hub=${encodeURIComponent(self?.zul_address ?? "127.0.0.1:8765")}`;
}

async function describeOffer(sim: Sim, offer: PairingOffer) {
  return {
    code: offer.code,
    expires_in: Math.max(0, offer.expires_at - sim.world.now()),
    ...(await qr(pairingLink(sim, offer))),
  };
}

/** The QR code of a link as SVG markup, or the reason there is none. */
async function qr(link: string): Promise<{ qr_svg: string } | { qr_error: string }> {
  try {
    // High error correction: the panel lays the ZUL mark over the code's centre.
    return { qr_svg: await QRCode.toString(link, { type: "svg", margin: 1, errorCorrectionLevel: "H" }) };
  } catch (error) {
    return { qr_error: error instanceof Error ? error.message : String(error) };
  }
}

function logEntry(sim: Sim, device: Device, event: string, stillPaired: boolean) {
  return {
    at: sim.world.now(),
    event,
    name: device.name,
    still_paired: stillPaired,
    zul_address: device.zul_address,
    device_id: device.id,
    route: "panel",
    ip: null,
  };
}
