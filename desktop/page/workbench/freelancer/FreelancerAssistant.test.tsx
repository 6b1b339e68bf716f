import { describe, expect, test } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { respond } from "../../testing/fakes";
import { sentBody, useViewFakes } from "../../testing/view-fakes";
import { checked } from "../../testing/records";
import { FreelancerProject } from "../../client/records";
import { LiveStatus } from "../../client/live-status";
import { budgetLine, skillsLine, wordCount } from "./freelancer-rules";
import { FreelancerAssistant } from "./FreelancerAssistant";

const fakes = useViewFakes();
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const details = () => document.querySelector("details") as HTMLDetailsElement;
const proposalBox = () => screen.getByRole("textbox", { name: "Proposal" }) as HTMLTextAreaElement;

const PROJECT = {
  title: "Shop rebuild",
  budget: 500,
  currency: "USD",
  bids_count: 12,
  skills: ["React", "Node"],
  description: "d".repeat(700),
};

describe("freelancer rules", () => {
  test.each([
    ["everything", PROJECT, "Budget: 500 USD · Bids: 12", "Skills: React, Node"],
    ["no currency", { budget: 500, bids_count: 12, skills: "PHP" }, "Budget: 500  · Bids: 12", "Skills: PHP"],
    ["nothing", {}, "Budget: —  · Bids: —", "Skills: —"],
  ])("%s", (_name, project, budget, skills) => {
    const read = checked(FreelancerProject, project);
    expect(budgetLine(read)).toBe(budget);
    expect(skillsLine(read)).toBe(skills);
  });

  test.each([
    ["", 0],
    ["   \n ", 0],
    [" two  words ", 2],
  ])("%j has %i words", (text, count) => expect(wordCount(text)).toBe(count));
});

describe("FreelancerAssistant", () => {
  test("an empty profile opens its box; saving marks it saved until the next edit", async () => {
    fakes.cp.on("GET /api/freelancer/profile", { text: "" });
    fakes.cp.on("PUT /api/freelancer/profile", { ok: true });
    render(<FreelancerAssistant />);
    await waitFor(() => expect(details().open).toBe(true));
    const box = screen.getByRole("textbox", { name: "Your professional context" });
    fireEvent.input(box, { target: { value: "Ten years of React." } });
    fireEvent.click(button("Save"));
    await screen.findByText(/· saved/);
    expect(sentBody(fakes.cp, "PUT /api/freelancer/profile")).toEqual({ text: "Ten years of React." });
    fireEvent.input(box, { target: { value: "Ten years of React and Node." } });
    expect(screen.queryByText(/· saved/)).toBeNull();
    expect(details().open).toBe(true);
    // Only the profile, the read button and the closing line before a project is read.
    expect(screen.queryByRole("textbox", { name: "Proposal" })).toBeNull();
    expect(screen.getByText("One project at a time, your review, your approval. No bulk bidding.")).toBeTruthy();
  });

  test("text typed while a save is in flight is not marked saved; the saved text is", async () => {
    fakes.cp.on("GET /api/freelancer/profile", { text: "" });
    let answerSave: (value: unknown) => void = () => undefined;
    fakes.cp.on("PUT /api/freelancer/profile", () => new Promise((resolve) => (answerSave = resolve)));
    render(<FreelancerAssistant />);
    await waitFor(() => expect(details().open).toBe(true));
    const box = screen.getByRole("textbox", { name: "Your professional context" });
    fireEvent.input(box, { target: { value: "React." } });
    fireEvent.click(button("Save"));
    await waitFor(() => expect(fakes.cp.seen("PUT /api/freelancer/profile")).toHaveLength(1));
    fireEvent.input(box, { target: { value: "React and Node." } });
    answerSave({ ok: true });
    await screen.findByRole("button", { name: "Save" });
    expect(sentBody(fakes.cp, "PUT /api/freelancer/profile")).toEqual({ text: "React." });
    expect(screen.queryByText(/· saved/)).toBeNull();
    // Back to what was stored: that text is saved.
    fireEvent.input(box, { target: { value: "React." } });
    expect(screen.getByText(/· saved/)).toBeTruthy();
  });

  test("a profile opened while it loads stays open when it arrives", async () => {
    let answerProfile: (value: unknown) => void = () => undefined;
    fakes.cp.on("GET /api/freelancer/profile", () => new Promise((resolve) => (answerProfile = resolve)));
    render(<FreelancerAssistant />);
    await waitFor(() => expect(fakes.cp.seen("GET /api/freelancer/profile")).toHaveLength(1));
    details().open = true;
    fireEvent(details(), new Event("toggle"));
    answerProfile({ text: "Ten years of React." });
    const box = screen.getByRole("textbox", { name: "Your professional context" }) as HTMLTextAreaElement;
    await waitFor(() => expect(box.value).toBe("Ten years of React."));
    expect(details().open).toBe(true);
  });

  test("read, write, edit and submit a proposal; while it is written only Save and Copy stay usable", async () => {
    fakes.cp.on("GET /api/freelancer/profile", { text: "Ten years of React." });
    fakes.cp.on("POST /api/freelancer/project", { project: PROJECT, conversation_id: "conv-f" });
    let answerProposal: (value: unknown) => void = () => undefined;
    fakes.cp.on("POST /api/conversations/conv-f/proposal", () => new Promise((resolve) => (answerProposal = resolve)));
    fakes.cp.on("POST /api/freelancer/submit", { status: "pending_approval" });
    fakes.cp.on("POST /api/freelancer/insert", respond(409, { detail: "no bid form on screen" }));
    render(<FreelancerAssistant />);
    await waitFor(() =>
      expect((screen.getByRole("textbox", { name: "Your professional context" }) as HTMLTextAreaElement).value).toBe(
        "Ten years of React.",
      ),
    );
    expect(details().open).toBe(false);

    fireEvent.click(button("Read project on screen"));
    await screen.findByText("Shop rebuild");
    expect(screen.getByText("Budget: 500 USD · Bids: 12")).toBeTruthy();
    expect(document.querySelector("[data-project] p")?.textContent).toBe("d".repeat(600));

    fireEvent.input(proposalBox(), { target: { value: "   " } });
    expect(screen.getByText("0 words")).toBeTruthy();
    expect(button("Submit…").disabled).toBe(false);
    fireEvent.click(button("Regenerate"));
    await screen.findByText("Writing locally…");
    expect(sentBody(fakes.cp, "POST /api/conversations/conv-f/proposal")).toEqual({ instruction: null });
    expect(button("Read project on screen").disabled).toBe(true);
    expect(button("Insert").disabled).toBe(true);
    expect(button("Submit…").disabled).toBe(true);
    expect(button("Save").disabled).toBe(false);
    expect(button("Copy").disabled).toBe(false);
    answerProposal({ proposal: "Hello, I read your brief." });
    await waitFor(() => expect(proposalBox().value).toBe("Hello, I read your brief."));
    expect(screen.getByText("5 words")).toBeTruthy();

    fireEvent.input(proposalBox(), { target: { value: "Hello, edited." } });
    fireEvent.click(button("Insert"));
    await screen.findByText("no bid form on screen");
    fireEvent.click(button("Submit…"));
    await screen.findByText("Submission requested — approve it in the banner.");
    expect(sentBody(fakes.cp, "POST /api/freelancer/submit")).toEqual({ text: "Hello, edited." });
  });

  test("Save while the proposal is written keeps its caption; Insert says it did not submit; Submit shows the approval at once", async () => {
    fakes.cp.on("GET /api/freelancer/profile", { text: "" });
    fakes.cp.on("POST /api/freelancer/project", { project: PROJECT, conversation_id: "conv-f" });
    let answerProposal: (value: unknown) => void = () => undefined;
    fakes.cp.on("POST /api/conversations/conv-f/proposal", () => new Promise((resolve) => (answerProposal = resolve)));
    let answerSave: (value: unknown) => void = () => undefined;
    fakes.cp.on("PUT /api/freelancer/profile", () => new Promise((resolve) => (answerSave = resolve)));
    fakes.cp.on("POST /api/freelancer/insert", { ok: true });
    fakes.cp.on("POST /api/freelancer/submit", { status: "pending_approval" });
    const approval = { id: "appr-bid", tool: "freelancer.submit", summary: "Submit the bid", created_at: 1 };
    fakes.cp.on("GET /api/tasks?active=false", []);
    fakes.cp.on("GET /api/claude/runs", []);
    fakes.cp.on("GET /api/approvals", () => (fakes.cp.seen("POST /api/freelancer/submit").length ? [approval] : []));
    render(<FreelancerAssistant />);
    fireEvent.click(button("Read project on screen"));
    fireEvent.click(await screen.findByRole("button", { name: "Generate proposal" }));
    await screen.findByText("Writing locally…");

    fireEvent.click(button("Save"));
    await screen.findByText("Saving…");
    expect(screen.getByText("Writing locally…")).toBeTruthy();
    answerSave({ ok: true });
    await screen.findByText("Your professional context · saved");
    expect(screen.getByText("Writing locally…")).toBeTruthy();
    expect(button("Submit…").disabled).toBe(true);
    answerProposal({ proposal: "Hello." });
    await screen.findByRole("button", { name: "Regenerate" });

    fireEvent.click(button("Insert"));
    expect((await screen.findByRole("status")).textContent).toBe("Inserted into the bid form — not submitted.");
    fireEvent.click(button("Submit…"));
    await screen.findByText("Submission requested — approve it in the banner.");
    // The approval the submission raised was read before the confirmation showed.
    expect(LiveStatus.snapshot.approvals.map((a) => a.id)).toEqual(["appr-bid"]);
  });
});
