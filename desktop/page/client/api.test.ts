import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  ApiError,
  NO_ANSWER_LIMIT_MS,
  apiToken,
  fetchFile,
  giveUpPendingRequests,
  tookTooLongText,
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

  test.each(["GET", "POST"] as const)(
    "a slow %s is waited for; one with nothing back for the limit took too long, and is not called down",
    async (method) => {
      vi.useFakeTimers();
      try {
        plane.on(`${method} /api/slow`, () => new Promise((resolve) => setTimeout(() => resolve({ ok: 1 }), 60_000)));
        const slow = request(method, "/api/slow");
        await vi.advanceTimersByTimeAsync(60_000);
        expect(await slow).toEqual({ ok: 1 });

        plane.on(`${method} /api/stuck`, () => new Promise(() => undefined));
        const outcome = request(method, "/api/stuck").then(
          () => "answered",
          (error: unknown) => errorText(error),
        );
        await vi.advanceTimersByTimeAsync(NO_ANSWER_LIMIT_MS - 1);
        await vi.advanceTimersByTimeAsync(1);
        expect(await outcome).toBe(tookTooLongText(NO_ANSWER_LIMIT_MS));
        expect(await outcome).not.toBe(unreachableText());
        expect(await outcome).toContain("took too long");
      } finally {
        vi.useRealTimers();
      }
    },
  );

  test("requests still waiting when the control plane is found gone fail with the unreachable text", async () => {
    plane.on("GET /api/stuck", () => new Promise(() => undefined));
    const outcome = request("GET", "/api/stuck").catch((error: unknown) => errorText(error));
    await vi.waitFor(() => expect(plane.requests).toHaveLength(1));
    giveUpPendingRequests();
    expect(await outcome).toBe(unreachableText());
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

const textOf = (blob: Blob): Promise<string> =>
  new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });

describe("fetchFile", () => {
  /** A download whose parts the test sends one by one. */
  function partsAnswer(total: number | null) {
    let push: (part: Uint8Array | null) => void = () => undefined;
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        push = (part) => (part ? controller.enqueue(part) : controller.close());
      },
    });
    const headers: Record<string, string> = { "Content-Type": "text/csv" };
    if (total !== null) headers["Content-Length"] = String(total);
    return { response: new Response(body, { headers }), push: (part: Uint8Array | null) => push(part) };
  }

  test("reports each part as it arrives and answers the whole file", async () => {
    const answer = partsAnswer(6);
    plane.on("GET /api/files/download?path=a", answer.response);
    const seen: string[] = [];
    const file = fetchFile("/api/files/download?path=a", ({ received, total }) => seen.push(`${received}/${total}`));
    await vi.waitFor(() => expect(seen).toEqual(["0/6"]));
    answer.push(new TextEncoder().encode("abc"));
    await vi.waitFor(() => expect(seen).toEqual(["0/6", "3/6"]));
    answer.push(new TextEncoder().encode("def"));
    answer.push(null);
    const blob = await file;
    expect([await textOf(blob), blob.type, seen.at(-1)]).toEqual(["abcdef", "text/csv", "6/6"]);
  });

  test("a long download goes on while parts come; one that stops for the limit took too long", async () => {
    vi.useFakeTimers();
    try {
      const answer = partsAnswer(null);
      plane.on("GET /api/files/download?path=big", answer.response);
      const outcome = fetchFile("/api/files/download?path=big").then(
        (blob) => blob.size,
        (error: unknown) => errorText(error),
      );
      for (let part = 0; part < 3; part++) {
        await vi.advanceTimersByTimeAsync(NO_ANSWER_LIMIT_MS - 1000);
        answer.push(new Uint8Array(10));
      }
      await vi.advanceTimersByTimeAsync(NO_ANSWER_LIMIT_MS);
      expect(await outcome).toBe(tookTooLongText(NO_ANSWER_LIMIT_MS));
    } finally {
      vi.useRealTimers();
    }
  });

  test("a failed answer carries the server's detail", async () => {
    plane.on("GET /api/files/download?path=x", respond(404, { detail: "no such file" }));
    expect(errorText(await failure(fetchFile("/api/files/download?path=x")))).toBe("no such file");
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
