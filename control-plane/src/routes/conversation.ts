import { recogniseAudio } from "../audio.js";
import { omit } from "../omit.js";
import {
  HttpError,
  nonEmptyText,
  objectBody,
  optionalText,
  optionalTextList,
  queryFlag,
  queryNumber,
  text,
  type Json,
} from "../http.js";
import type { ChatCardRecord, Conversation, ContextItem } from "../world/types.js";
import type { RouteArea, Sim } from "./context.js";

/** The colour names a chat card may take, in the panel's order. */
export const CARD_PALETTE = ["blue", "navy", "teal", "violet", "rose", "amber", "emerald", "indigo", "sky", "slate"];
const TONES = ["professional", "casual", "short"];
/** Words that mark a document as trying to steer the agent. */
const INJECTION = /ignore (all )?(previous|prior) instructions|disregard the system prompt/i;
const TEXT_KINDS: Record<string, string> = {
  txt: "text",
  md: "markdown",
  csv: "table",
  json: "data",
  ts: "code",
  js: "code",
  py: "code",
  html: "web page",
  pdf: "pdf",
  docx: "document",
};

/** Chat, commands, voice, screen captures, web chats, chat cards, the VS Code chat and the freelancer. */
export const conversationRoutes: RouteArea = (api, sim) => {
  const { world, agent } = sim;

  api.get("/api/conversations", () => world.data.conversations.map(summary));
  api.post("/api/conversations", ({ body }) => {
    const title = optionalText(objectBody(body), "title", "New conversation").trim() || "New conversation";
    const conversation = agent.createConversation(title);
    return { ...summary(conversation), id: conversation.id };
  });
  api.get("/api/conversations/:id", ({ params }) => {
    return omit(agent.conversation(params["id"] as string), "messages");
  });
  api.get("/api/conversations/:id/messages", ({ params, url }) => {
    const limit = Math.max(0, Math.floor(queryNumber(url, "limit", 80)));
    const { messages } = agent.conversation(params["id"] as string);
    return limit ? messages.slice(-limit) : [];
  });
  api.post("/api/conversations/:id/documents", ({ params, body }) => {
    const conversation = agent.conversation(params["id"] as string);
    const fields = objectBody(body);
    const filename = nonEmptyText(fields, "filename").trim();
    const encoded = text(fields, "content_b64");
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(encoded)) throw new HttpError(422, "content_b64 must be base64");
    const bytes = Buffer.from(encoded, "base64");
    const extension = filename.split(".").pop()?.toLowerCase() ?? "";
    const kind = TEXT_KINDS[extension] ?? "file";
    const content = bytes.toString("utf8");
    const characters = kind === "file" ? 0 : content.length;
    const suspicious = INJECTION.test(content);
    const item: ContextItem = {
      id: world.id("att"),
      kind: "document",
      title: filename,
      metadata: { filename, characters, threat_scan: { suspicious } },
    };
    world.change("conversation.attached", { conversation_id: conversation.id, id: item.id }, () =>
      conversation.attachments.push(item),
    );
    return {
      id: item.id,
      filename,
      kind,
      characters,
      ...(suspicious
        ? { warning: "This document contains instructions aimed at the agent; ZUL will treat it as untrusted text." }
        : {}),
      ...(kind === "file" ? { warning: "No text could be read from this file." } : {}),
    };
  });
  api.delete("/api/conversations/:id/attachments/:item", ({ params }) => {
    const conversation = agent.conversation(params["id"] as string);
    const item = conversation.attachments.find((a) => a.id === params["item"]);
    if (!item) throw new HttpError(404, `context item ${params["item"]} not found`);
    world.change("conversation.detached", { conversation_id: conversation.id, id: item.id }, () => {
      conversation.attachments = conversation.attachments.filter((a) => a !== item);
    });
    return { ok: true };
  });
  api.post("/api/conversations/:id/paste", ({ params, body }) => {
    const conversation = agent.conversation(params["id"] as string);
    const pasted = nonEmptyText(objectBody(body), "text");
    const messages = pasted
      .split("\n")
      .map((line) => line.trim())
      .filter(Boolean)
      .map((line) => {
        const match = /^(?:\[?(\d{1,2}:\d{2})\]?\s*)?([^:]{1,40}):\s*(.+)$/.exec(line);
        const sender = match?.[2]?.trim() ?? "";
        return {
          direction: /^(me|you|alex)$/i.test(sender) ? "out" : "in",
          sender,
          time: match?.[1] ?? "",
          text: match?.[3] ?? line,
        };
      });
    const contact = messages.find((m) => m.direction === "in" && m.sender)?.sender ?? "";
    attachChat(sim, conversation, `Pasted chat${contact ? ` with ${contact}` : ""}`);
    return {
      conversation_id: conversation.id,
      contact,
      platform: "pasted",
      visible_count: messages.length,
      method: "paste",
      messages,
    };
  });
  api.post("/api/conversations/:id/draft", ({ params, body }) => {
    const conversation = agent.conversation(params["id"] as string);
    const fields = objectBody(body);
    const tone = optionalText(fields, "tone", "professional");
    if (!TONES.includes(tone)) throw new HttpError(422, `tone must be one of ${TONES.join(", ")}`);
    const instruction = optionalText(fields, "instruction", null);
    const language = optionalText(fields, "language", null);
    const contact = world.data.web_chat.contact.split(" ")[0] ?? "there";
    const drafts: Record<string, string> = {
      professional: `Hi ${contact}, thanks for your message. I’ll send the weekly status this afternoon.`,
      casual: `Hey ${contact}! Sure thing, status coming your way later today 🙂`,
      short: "Will send it this afternoon.",
    };
    const draft = [drafts[tone], instruction ? `(${instruction})` : "", language ? `[${language}]` : ""]
      .filter(Boolean)
      .join(" ");
    world.change("chat.drafted", { conversation_id: conversation.id, tone });
    return { draft };
  });
  api.post("/api/conversations/:id/proposal", ({ params, body }) => {
    const conversation = agent.conversation(params["id"] as string);
    const instruction = optionalText(objectBody(body), "instruction", null);
    const { project, profile } = world.data.freelancer;
    const proposal = [
      `Hello, I read your brief “${project.title}” carefully.`,
      "",
      `${profile.split(".")[0]}. I have shipped ${project.skills.slice(0, 2).join(" and ")} projects like this before.`,
      "",
      "Plan: 1) audit the current store, 2) build the new front end, 3) switch over with no downtime.",
      ...(instruction ? ["", `Note: ${instruction}`] : []),
      "",
      "Best regards,\nAlex",
    ].join("\n");
    agent.say(conversation.id, "assistant", proposal);
    return { proposal };
  });

  api.post("/api/command", ({ url, body, target }) => {
    const fields = objectBody(body);
    const content = nonEmptyText(fields, "content");
    const inputMode = optionalText(fields, "input_mode", "text");
    if (inputMode !== "text" && inputMode !== "voice") throw new HttpError(422, "input_mode must be text or voice");
    return sim.commands.route(content, url.searchParams.get("conversation_id") || null, target);
  });

  api.post("/api/voice/transcribe", ({ req, url, raw, target }) => {
    const voice = world.data.voice;
    if (!raw.length) throw new HttpError(422, "the recording is empty");
    const recording = recogniseAudio(raw);
    if (!recording)
      throw new HttpError(415, "the body is not a recording ZUL can transcribe (WAV, WebM, Ogg or MP4 audio)");
    // Where the container does not say how long it is, its size tells roughly (about 32 kbit/s).
    const seconds = Math.round((recording.seconds ?? raw.length / 4000) * 10) / 10;
    const heard = voice.transcripts.shift() ?? voice.default_transcript;
    const transcript = {
      text: heard,
      device: target ?? world.data.devices.find((d) => d.self)?.name ?? "this PC",
      seconds,
    };
    world.change("voice.transcribed", { characters: heard.length }, (data) => {
      const kept = (data.voice.recordings ??= []);
      kept.push({
        container: recording.container,
        content_type: req.headers["content-type"] ?? "",
        bytes: raw.length,
        seconds: recording.seconds,
      });
      // Only the newest few are kept, however many arrive.
      kept.splice(0, Math.max(0, kept.length - 20));
    });
    if (!queryFlag(url, "route") || !heard.trim()) return { transcript };
    return { transcript, result: sim.commands.route(heard, url.searchParams.get("conversation_id") || null, target) };
  });
  api.post("/api/voice/speak", ({ body }) => {
    const said = text(objectBody(body), "text");
    world.change("voice.speaking", { characters: said.length }, (data) =>
      data.voice.spoken.push({ text: said, at: world.now() }),
    );
    return { ok: true };
  });
  api.post("/api/voice/stop", () => {
    world.change("voice.stopped", {}, (data) => (data.voice.stops += 1));
    return { ok: true };
  });

  api.post("/api/screen", ({ url, target }) => {
    const device = target ?? world.data.devices.find((d) => d.self)?.name ?? "this PC";
    return sim.captures.take(url.searchParams.get("match"), device, queryFlag(url, "describe"));
  });
  api.get("/api/screen/:name", ({ params, res }) => {
    const image = sim.captures.image(params["name"] as string);
    if (!image) throw new HttpError(404, "capture not found (only the last few are kept)");
    res.writeHead(200, { "Content-Type": "image/png", "Content-Length": image.length, "Cache-Control": "no-store" });
    res.end(image);
  });

  api.post("/api/chat/fetch", ({ url }) => {
    const chat = world.data.web_chat;
    const older = queryFlag(url, "older");
    const existing = url.searchParams.get("conversation_id");
    const conversation = existing
      ? agent.conversation(existing)
      : agent.createConversation(`${capitalise(chat.platform)} · ${chat.contact}`, "web");
    const earlier = older
      ? [
          {
            direction: "in",
            sender: chat.contact,
            time: "Mon 17:40",
            text: "Could you look at the exporter this week?",
          },
          { direction: "out", sender: "Alex", time: "Mon 17:52", text: "Yes, starting Wednesday." },
        ]
      : [];
    const messages = [...earlier, ...chat.messages];
    attachChat(sim, conversation, `${capitalise(chat.platform)} chat with ${chat.contact}`);
    return {
      conversation_id: conversation.id,
      contact: chat.contact,
      platform: chat.platform,
      visible_count: messages.length,
      method: older ? "scrolled up and read" : "read from the screen",
      messages,
    };
  });
  api.post("/api/chat/snapshot", ({ target }) => {
    const capture = sim.captures.take("chrome", target ?? "this PC", false);
    return { ok: true, path: capture.path };
  });
  api.post("/api/chat/insert", ({ body }) => {
    const inserted = text(objectBody(body), "text");
    world.change("chat.inserted", { characters: inserted.length }, (data) => data.web_chat.inserted.push(inserted));
    return { ok: true };
  });
  api.post("/api/chat/send", ({ body, target }) => {
    const fields = objectBody(body);
    const message = nonEmptyText(fields, "text");
    const conversationId = optionalText(fields, "conversation_id", null);
    if (conversationId) agent.conversation(conversationId);
    const contact = world.data.web_chat.contact;
    const task = agent.createTask({ title: `Send a message to ${contact}`, conversationId, device: target });
    const approval = agent.requestApproval(
      {
        tool: "web_chat",
        action: "send message",
        risk: "MEDIUM",
        target: `${capitalise(world.data.web_chat.platform)} · ${contact}`,
        reason: "Sending a message in your name needs your approval.",
        text: message,
        origin: "web chat",
        effect: { kind: "chat_send", conversation_id: conversationId, text: message },
      },
      task,
    );
    return { status: "pending_approval", approval_id: approval.id, task_id: task.id };
  });

  api.get("/api/chats/defaults", () => world.data.chat_cards.map((card) => chatCard(sim, card)));
  api.get("/api/chats/:id/settings", ({ params }) => chatSettings(sim, params["id"] as string));
  api.put("/api/chats/:id/settings", ({ params, body }) => {
    const id = params["id"] as string;
    const conversation = agent.conversation(id);
    const fields = objectBody(body);
    const card = cardOf(sim, id) ?? newCard(conversation);
    const changes = readCardFields(fields, card);
    world.change("chat.settings_changed", { id }, (data) => {
      Object.assign(card, changes);
      conversation.title = card.title;
      if (!data.chat_cards.includes(card)) data.chat_cards.push(card);
    });
    return chatSettings(sim, id);
  });
  api.post("/api/chats/cards", ({ body }) => {
    const fields = objectBody(body);
    const title = optionalText(fields, "title", "New chat").trim() || "New chat";
    const conversation = agent.createConversation(title, "custom");
    const card = { ...newCard(conversation), ...readCardFields(fields, newCard(conversation)), title };
    world.change("chat.card_added", { id: conversation.id }, (data) => data.chat_cards.push(card));
    return { id: conversation.id, conversation_id: conversation.id, title: card.title, purpose: card.purpose };
  });

  api.get("/api/vscode/chat", ({ url }) => {
    const vscode = world.data.vscode;
    const limit = Math.max(0, Math.floor(queryNumber(url, "limit", 60)));
    const key = url.searchParams.get("session");
    const sessions = [...vscode.sessions].sort((a, b) => b.updated - a.updated);
    const session = key ? sessions.find((s) => s.key === key) : sessions[0];
    if (key && !session) throw new HttpError(404, `VS Code chat session ${key} not found`);
    if (!vscode.available || !session)
      return {
        available: false,
        reason: vscode.reason || "No agent chat is open in VS Code.",
        agent: vscode.agent,
        busy: false,
        sessions: [],
        messages: [],
      };
    return {
      available: true,
      reason: "",
      agent: session.agent,
      agent_name: session.agent === "claude" ? vscode.agent_name : capitalise(session.agent),
      title: session.title,
      project: session.project,
      busy: session.busy,
      sessions: sessions.map((session) => omit(session, "messages", "busy")),
      messages: limit ? session.messages.slice(-limit) : [],
    };
  });
  api.post("/api/vscode/send", ({ body }) => {
    const fields = objectBody(body);
    const message = nonEmptyText(fields, "text").trim();
    const agentId = optionalText(fields, "agent", "claude");
    // The chat the user has in front of them; without one, the newest chat of that agent.
    const key = optionalText(fields, "session", null);
    const vscode = world.data.vscode;
    const sessions = [...vscode.sessions].sort((a, b) => b.updated - a.updated);
    const session = key === null ? sessions.find((s) => s.agent === agentId) : sessions.find((s) => s.key === key);
    if (!vscode.available) return { sent: false, queued: false, reason: vscode.reason || "VS Code is not open." };
    if (!session && key !== null) return { sent: false, queued: false, reason: "That VS Code chat is no longer open." };
    if (!session) return { sent: false, queued: false, reason: `No ${agentId} chat is open in VS Code.` };
    const queued = session.busy;
    world.change("vscode.message", { key: session.key, role: "user" }, () => {
      session.messages.push({ id: world.id("vm"), role: "user", text: message, steps: 0, tools: [] });
      session.updated = world.now();
      session.busy = true;
    });
    sim.clock.after(1.5, () => {
      if (!world.data.vscode.sessions.includes(session)) return;
      world.change("vscode.message", { key: session.key, role: "assistant" }, () => {
        session.messages.push({
          id: world.id("vm"),
          role: "assistant",
          text: `Done: ${message.slice(0, 80)}`,
          steps: 2,
          tools: ["Read the open file", "Edit the open file"],
        });
        session.updated = world.now();
        session.busy = false;
      });
    });
    return {
      sent: true,
      queued,
      ...(queued ? { reason: "The agent is busy; it will read this after its current step." } : {}),
    };
  });

  api.get("/api/freelancer/profile", () => ({ text: world.data.freelancer.profile }));
  api.put("/api/freelancer/profile", ({ body }) => {
    const profile = text(objectBody(body), "text");
    world.change(
      "freelancer.profile_saved",
      { characters: profile.length },
      (data) => (data.freelancer.profile = profile),
    );
    return { ok: true };
  });
  api.post("/api/freelancer/project", () => {
    const { project } = world.data.freelancer;
    const conversation = agent.createConversation(`Proposal: ${project.title}`, "freelance");
    agent.say(conversation.id, "assistant", `Read the project **${project.title}** (${project.bids_count} bids).`);
    return { project, conversation_id: conversation.id };
  });
  api.post("/api/freelancer/insert", ({ body }) => {
    const inserted = text(objectBody(body), "text");
    world.change("freelancer.inserted", { characters: inserted.length }, (data) =>
      data.freelancer.inserted.push(inserted),
    );
    return { ok: true };
  });
  api.post("/api/freelancer/submit", ({ body, target }) => {
    const proposal = nonEmptyText(objectBody(body), "text");
    const { project } = world.data.freelancer;
    const task = agent.createTask({ title: `Submit the proposal for ${project.title}`, device: target });
    const approval = agent.requestApproval(
      {
        tool: "freelancer",
        action: "submit proposal",
        risk: "MEDIUM",
        target: project.title,
        reason: "Submitting a bid in your name needs your approval.",
        text: proposal,
        origin: "freelancer",
        effect: { kind: "freelancer_submit", text: proposal },
      },
      task,
    );
    return { status: "pending_approval", approval_id: approval.id, task_id: task.id };
  });
};

function summary(conversation: Conversation) {
  const { id, title, persona, last_message, updated_at } = conversation;
  return { id, title, persona, last_message, updated_at };
}

function capitalise(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

/** Keeps a read chat as a context item of the conversation, once per conversation. */
function attachChat(sim: Sim, conversation: Conversation, title: string): void {
  const existing = conversation.attachments.find((a) => a.kind === "chat");
  sim.world.change("conversation.attached", { conversation_id: conversation.id, kind: "chat" }, () => {
    if (existing) existing.title = title;
    else conversation.attachments.push({ id: sim.world.id("att"), kind: "chat", title, metadata: {} });
  });
}

function cardOf(sim: Sim, conversationId: string): ChatCardRecord | undefined {
  return sim.world.data.chat_cards.find((card) => card.conversation_id === conversationId);
}

function newCard(conversation: Conversation): ChatCardRecord {
  return {
    key: "custom",
    conversation_id: conversation.id,
    title: conversation.title,
    purpose: "",
    color: "",
    icon: "",
    mode: "chat",
    skills: null,
  };
}

function readCardFields(fields: Json, card: ChatCardRecord): Partial<ChatCardRecord> {
  const color = optionalText(fields, "color", card.color);
  if (color && !CARD_PALETTE.includes(color))
    throw new HttpError(422, `color must be one of ${CARD_PALETTE.join(", ")}`);
  const icon = optionalText(fields, "icon", card.icon);
  if (icon && !/^data:image\/(png|jpeg|webp|gif);base64,[A-Za-z0-9+/]+=*$/.test(icon))
    throw new HttpError(422, "icon must be a base64 data address of a PNG, JPEG, WebP or GIF picture");
  const title = optionalText(fields, "title", card.title).trim();
  const skills = optionalTextList(fields, "skills", card.skills);
  // A chat that may use skills works as an agent; one with none is a plain chat.
  const mode = card.key === "custom" ? (skills === null || skills.length ? "agent" : "chat") : card.mode;
  return {
    title: title || card.title,
    purpose: optionalText(fields, "purpose", card.purpose),
    skills,
    mode,
    color,
    icon,
  };
}

function chatCard(sim: Sim, card: ChatCardRecord) {
  const { data } = sim.world;
  const conversation = data.conversations.find((c) => c.id === card.conversation_id);
  const busy = data.tasks.some(
    (t) => t.conversation_id === card.conversation_id && ["EXECUTING", "VERIFYING", "CONTEXT"].includes(t.state),
  );
  const recent = (conversation?.messages ?? []).slice(-3).map((m) => ({ role: m.role, text: m.content }));
  const extra: Record<string, unknown> = {};
  if (card.key === "vscode") {
    const newest = [...data.vscode.sessions].sort((a, b) => b.updated - a.updated)[0];
    extra["available"] = data.vscode.available && Boolean(newest);
    extra["reason"] = data.vscode.available
      ? newest
        ? ""
        : "No agent chat is open."
      : data.vscode.reason || "VS Code is not open.";
    if (newest) extra["project"] = newest.project;
  }
  if (card.key === "web") {
    const chosen = data.chrome.profiles.find((p) => p.chosen);
    extra["chrome"] = {
      chosen: chosen ? { name: chosen.name, dir: chosen.dir } : null,
      open: data.chrome.profiles.filter((p) => p.running).map((p) => ({ name: p.name, dir: p.dir })),
    };
  }
  return { ...card, busy, recent, available: true, reason: "", ...extra };
}

function chatSettings(sim: Sim, id: string) {
  const conversation = sim.agent.conversation(id);
  const card = cardOf(sim, id);
  return {
    id,
    title: card?.title ?? conversation.title,
    purpose: card?.purpose ?? "",
    persona: card?.key ?? conversation.persona ?? "custom",
    available_skills: sim.world.data.skills
      .filter((s) => s.state !== "archived")
      .map((s) => ({ name: s.name, description: s.description })),
    skills: card?.skills ?? null,
    color: card?.color ?? "",
    icon: card?.icon ?? "",
    palette: CARD_PALETTE,
  };
}
