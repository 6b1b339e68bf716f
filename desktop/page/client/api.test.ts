import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  ACTION_TIME_LIMIT_MS,
  ApiError,
  READ_TIME_LIMIT_MS,
  apiToken,
  badTokenText,
  misfitText,
  notJsonText,
  requestAs,
  unreachableText,
  errorText,
  fetchImage,
  fetchScreenshot,
  fileToBase64,
  request,
  resetClientForTests,
  setRequestTarget,
} from "./api";
import {
  installFakeBridge,
  installFakeControlPlane,
  respond,
  respondText,
  type FakeBridge,
  type FakeControlPlane,
  type SeenRequest,
} from "../testing/fakes";
import { unusableSegmentText } from "./paths";
import { dropCounts, id, list, or, record, resetDropCountsForTests, text } from "./schema";

let bridge: FakeBridge;
let plane: FakeControlPlane;

beforeEach(() => {
  resetClientForTests();
  resetDropCountsForTests();
  bridge = installFakeBridge("tok-1");
  plane = installFakeControlPlane();
});

afterEach(() => {
  plane.restore();
  bridge.restore();
});

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => null,
    (caught: unknown) => caught,
  );
  if (!(error instanceof ApiError)) throw new Error(`expected an ApiError, got ${String(error)}`);
  return error;
}

describe("token", () => {
  test("is asked of the shell once and kept", async () => {
    plane.on("GET /api/b", { ok: true });
    await request("GET", "/api/b");
    await request("GET", "/api/b");
    expect(bridge.callsOf("local_token")).toHaveLength(1);
  });

  test("a 401 drops the token and asks the shell once more; a new token sends the request again", async () => {
    bridge.answer("local_token", { value: "tok-1" });
    plane.on("GET /api/a", (seen: SeenRequest) =>
      seen.headers["authorization"] === "Bearer tok-2" ? { ok: true } : respond(401, { detail: "wrong token" }),
    );
    await request("GET", "/api/a").catch(() => undefined);
    bridge.answer("local_token", { value: "tok-2" });
    expect(await request("GET", "/api/a")).toEqual({ ok: true });
    expect(plane.requests.map((seen) => seen.headers["authorization"])).toEqual([
      "Bearer tok-1",
      "Bearer tok-1",
      "Bearer tok-2",
    ]);
  });

  test("a 401 with the same token from the shell is reported, after asking it exactly once more", async () => {
    plane.on("GET /api/a", respond(401, { detail: "missing or wrong bearer token" }));
    const error = await failure(request("GET", "/api/a"));
    expect([error.status, error.message]).toEqual([401, "missing or wrong bearer token"]);
    expect(bridge.callsOf("local_token")).toHaveLength(2);
    expect(plane.requests).toHaveLength(1);
  });

  test.each([
    ["a trailing line break", "tok-9\n"],
    ["a trailing CRLF", "tok-9\r\n"],
    ["spaces around it", "  tok-9 "],
  ])("white space around the token is not part of it: %s", async (_, stored) => {
    bridge.answer("local_token", { value: stored });
    expect(await apiToken()).toBe("tok-9");
  });

  test.each([
    ["a byte-order mark", "\uFEFFtok-9"],
    ["a NUL", "tok\u00009"],
  ])("a token with %s is refused with a text naming the token file", async (_, stored) => {
    bridge.answer("local_token", { value: stored });
    await expect(request("GET", "/api/a")).rejects.toBe(badTokenText());
    expect(badTokenText()).toContain("secrets/local_api_token");
    expect(plane.requests).toHaveLength(0);
  });

  test("requests that start together share one question to the shell", async () => {
    plane.on("GET /api/a", []);
    await Promise.all([request("GET", "/api/a"), request("GET", "/api/a"), fetchImage("/api/a")]);
    expect(bridge.callsOf("local_token")).toHaveLength(1);
  });

  test("an empty answer is not kept, so the next request asks again", async () => {
    bridge.answer("local_token", { value: "" });
    plane.on("GET /api/a", []);
    await request("GET", "/api/a");
    bridge.answer("local_token", { value: "tok-2" });
    await request("GET", "/api/a");
    await request("GET", "/api/a");
    expect(bridge.callsOf("local_token")).toHaveLength(2);
    expect(plane.requests[2]?.headers["authorization"]).toBe("Bearer tok-2");
  });

  test("a failing shell command reaches the caller unchanged", async () => {
    bridge.answer("local_token", { error: "token file not found" });
    await expect(request("GET", "/api/a")).rejects.toBe("token file not found");
    expect(plane.requests).toHaveLength(0);
  });
});

describe("request headers and bodies", () => {
  test.each([
    ["no body", undefined, undefined, undefined, undefined, undefined],
    ["JSON body", { a: 1 }, undefined, undefined, "application/json", '{"a":1}'],
    ["JSON null", null, undefined, undefined, "application/json", "null"],
    ["raw body without a type", undefined, new Blob(["x"]), undefined, "application/octet-stream", "blob"],
    ["raw body with its type", undefined, new Blob(["x"]), "audio/webm", "audio/webm", "blob"],
  ])("%s", async (_name, json, raw, rawType, contentType, body) => {
    plane.on("POST /api/x", null);
    await request("POST", "/api/x", json, raw, rawType);
    const seen = plane.requests[0];
    expect(seen?.headers["content-type"]).toBe(contentType);
    if (body === "blob") expect(seen?.body).toBe(raw);
    else expect(seen?.body).toBe(body);
  });

  test("the target header follows the target and never goes with images", async () => {
    plane.on("GET /api/x", []);
    plane.on("GET /api/screen/a.png", { status: 200, text: "png" });
    setRequestTarget("studio-pc");
    await request("GET", "/api/x");
    await fetchImage("/api/screen/a.png");
    setRequestTarget("");
    await request("GET", "/api/x");
    expect(plane.requests.map((seen) => seen.headers["x-zul-target"])).toEqual(["studio-pc", undefined, undefined]);
    expect(plane.requests[1]?.headers).toEqual({ authorization: "Bearer tok-1" });
  });
});

describe("answers", () => {
  test.each([
    ["empty 2xx body", respond(204), null],
    ["JSON", { tasks: [1] }, { tasks: [1] }],
    ["plain text", respondText(200, "pong"), "pong"],
  ])("%s decodes", async (_name, answer, expected) => {
    plane.on("GET /api/x", answer);
    expect(await request("GET", "/api/x")).toEqual(expected);
  });

  test.each([
    ["text detail", respond(422, { detail: "title is required" }), 422, "title is required", "title is required"],
    ["plain-text body", respondText(500, "boom"), 500, "boom", "boom"],
    ["body without detail", respond(409, { busy: true }), 409, { busy: true }, '{"busy":true}'],
    ["detail null", respond(400, { detail: null, x: 1 }), 400, { detail: null, x: 1 }, '{"detail":null,"x":1}'],
    ["empty body", respond(503), 503, null, "null"],
  ])("non-2xx with %s", async (_name, answer, status, detail, message) => {
    plane.on("GET /api/x", answer);
    const error = await failure(request("GET", "/api/x"));
    expect([error.status, error.detail, error.message]).toEqual([status, detail, message]);
  });

  test.each([
    ["a read", "GET", READ_TIME_LIMIT_MS],
    ["an action", "POST", ACTION_TIME_LIMIT_MS],
  ] as const)("%s that hangs is given up after its time limit with the unreachable text", async (_, method, limit) => {
    vi.useFakeTimers();
    try {
      plane.on(`${method} /api/slow`, () => new Promise(() => undefined));
      const outcome = request(method, "/api/slow").then(
        () => "answered",
        (error: unknown) => errorText(error),
      );
      await vi.advanceTimersByTimeAsync(limit - 1);
      expect(plane.requests).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toBe(unreachableText());
    } finally {
      vi.useRealTimers();
    }
  });

  test("nothing answering gives status 0 and the unreachable text", async () => {
    plane.setDown(true);
    const error = await failure(request("GET", "/api/x"));
    expect([error.status, error.message, errorText(error)]).toEqual([0, unreachableText(), unreachableText()]);
  });
});

describe("requestAs", () => {
  const Thing = record({ id, name: or(text, "") });
  const Things = list(Thing);

  test("keeps what fits, drops or fills what does not, and counts it under the path", async () => {
    plane.on("GET /api/things?all=1", [{ id: "a", name: "A", extra: 1 }, null, { id: "b", name: 7 }, { name: "x" }]);
    expect(await requestAs(Things, "GET", "/api/things?all=1")).toEqual([
      { id: "a", name: "A" },
      { id: "b", name: "" },
    ]);
    expect(dropCounts()).toEqual({ "/api/things": 3 });
  });

  test.each([
    ["an HTML body", respondText(200, "<html>oops</html>"), notJsonText("GET", "/api/things")],
    ["an empty body", respond(200), notJsonText("GET", "/api/things")],
    ["an object where a list belongs", { things: [] }, misfitText("GET", "/api/things")],
  ])("%s is an error of the answer's status", async (_, answer, message) => {
    plane.on("GET /api/things", answer);
    const error = await failure(requestAs(Things, "GET", "/api/things"));
    expect([error.status, errorText(error)]).toEqual([200, message]);
  });

  test("a failed status is reported as by request", async () => {
    plane.on("GET /api/things", respond(409, { detail: "busy" }));
    const error = await failure(requestAs(Things, "GET", "/api/things"));
    expect([error.status, error.message]).toEqual([409, "busy"]);
  });
});

describe("errorText", () => {
  const api = (detail: unknown) => new ApiError(400, detail);
  test.each([
    ["text detail", api("nope"), "nope"],
    ["number detail", api(42), "42"],
    ["empty detail", api(null), "null"],
    [
      "policy reasons",
      api({ reasons: ["outside the sandbox", "no network"] }),
      "Denied by policy: outside the sandbox; no network",
    ],
    ["empty reasons", api({ reasons: [] }), "Denied by policy: "],
    [
      "reasons that are null",
      api({ detail: "Model offline", next_step: "Start Ollama", reasons: null }),
      "Model offline — Start Ollama",
    ],
    [
      "detail and next step",
      api({ detail: "Model offline", next_step: "Start Ollama" }),
      "Model offline — Start Ollama",
    ],
    ["detail alone", api({ detail: "Model offline" }), "Model offline"],
    ["next step alone", api({ next_step: "Start Ollama" }), '{"next_step":"Start Ollama"} — Start Ollama'],
    ["empty next step dropped", api({ detail: "Model offline", next_step: "" }), "Model offline"],
    ["neither member", api({ code: 7 }), '{"code":7}'],
    ["a runtime error", new TypeError("x is undefined"), "TypeError: x is undefined"],
    ["a shell rejection", "unknown accent Teal", "unknown accent Teal"],
  ])("%s", (_name, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe("images", () => {
  test("fetchImage gives an object URL; a failed status says the image is unavailable", async () => {
    plane.on("GET /api/screen/ok.png", { status: 200, text: "bytes" });
    plane.on("GET /api/screen/gone.png", respond(404, { detail: "no such file" }));
    expect(await fetchImage("/api/screen/ok.png")).toMatch(/^blob:/);
    const error = await failure(fetchImage("/api/screen/gone.png"));
    expect([error.status, error.detail]).toEqual([404, "image unavailable"]);
  });

  test("fetchScreenshot keeps only the base name, whatever the separators", async () => {
    plane.on("GET /api/screen/shot-1.png", { status: 200, text: "bytes" });
    await fetchScreenshot("C:\\Users\\me\\ZUL\\shots\\shot-1.png");
    await fetchScreenshot("/home/me/zul/shots/shot-1.png");
    expect(plane.requests.map((seen) => seen.path)).toEqual(["/api/screen/shot-1.png", "/api/screen/shot-1.png"]);
  });

  test("a screenshot's name is one encoded segment; '.' and '..' are refused", async () => {
    plane.on("GET /api/screen/a%3Fb%23c.png", { status: 200, text: "bytes" });
    await fetchScreenshot("C:\\shots\\a?b#c.png");
    await expect(fetchScreenshot("C:\\shots\\..")).rejects.toThrow(unusableSegmentText(".."));
    expect(plane.requests.map((seen) => seen.path)).toEqual(["/api/screen/a%3Fb%23c.png"]);
  });
});

describe("fileToBase64", () => {
  test("answers the bytes without the data-URL prefix", async () => {
    const file = new File(["hello"], "note.txt", { type: "text/plain" });
    expect(await fileToBase64(file)).toBe(btoa("hello"));
  });

  test("a read failure names the file", async () => {
    const broken = new File(["x"], "broken.pdf");
    const realReader = globalThis.FileReader;
    globalThis.FileReader = class extends realReader {
      override readAsDataURL(): void {
        queueMicrotask(() => this.onerror?.(new ProgressEvent("error") as ProgressEvent<FileReader>));
      }
    };
    try {
      await expect(fileToBase64(broken)).rejects.toThrow("could not read broken.pdf");
    } finally {
      globalThis.FileReader = realReader;
    }
  });
});
