import { describe, expect, test } from "vitest";
import { initialPicker, localDate, localMoment, scheduleSummary, scheduleText, type PickerState } from "./schedule";

// A Saturday morning, local time.
const NOW = new Date(2026, 11, 12, 10, 15);
const base = (changes: Partial<PickerState>): PickerState => ({ ...initialPicker(NOW), ...changes });
const longDay = (d: Date): string => d.toLocaleDateString("en-GB", { weekday: "long", day: "numeric", month: "long" });

describe("schedule text and summary", () => {
  test.each<[string, Partial<PickerState>, string, string]>([
    ["the fresh picker", {}, "every day at 09:00", "Every day at 09:00."],
    ["daily with a cleared time", { time: "" }, "every day at ", "Every day at —."],
    ["weekdays", { repeat: "weekdays", time: "18:45" }, "weekdays at 18:45", "Monday to Friday at 18:45."],
    [
      "weekly on Friday",
      { repeat: "weekly", day: "friday", time: "07:30" },
      "every friday at 07:30",
      "Every friday at 07:30.",
    ],
    ["weekly without a time", { repeat: "weekly", day: "sunday", time: "" }, "every sunday at ", "Every sunday at —."],
    [
      "an interval",
      { repeat: "interval", every: "15", unit: "minutes" },
      "every 15 minutes",
      "Every 15 minutes, starting when you schedule it.",
    ],
    [
      "an interval with an emptied number",
      { repeat: "interval", every: "", unit: "days" },
      "every  days",
      "Every  days, starting when you schedule it.",
    ],
    ["cron as typed", { repeat: "cron", cron: " */5 * * * 1 " }, " */5 * * * 1 ", "Cron:  */5 * * * 1 "],
    ["cron blank", { repeat: "cron", cron: "   " }, "   ", "Five fields: minute hour day month weekday."],
    ["cron empty", { repeat: "cron", cron: "" }, "", "Five fields: minute hour day month weekday."],
    [
      "once with a bad date",
      { repeat: "once", date: "2026-02-30", time: "09:00" },
      "2026-02-30T09:00",
      "Pick a date and a time.",
    ],
    ["once with no date", { repeat: "once", date: "", time: "09:00" }, "T09:00", "Pick a date and a time."],
  ])("%s", (_name, changes, text, summary) => {
    const p = base(changes);
    expect(scheduleText(p)).toBe(text);
    expect(scheduleSummary(p, NOW, "en-GB")).toBe(summary);
  });

  test.each<[string, string, string, string]>([
    ["tomorrow", "2026-12-13", "07:30", "."],
    ["later today", "2026-12-12", "10:16", "."],
    ["this very minute", "2026-12-12", "10:15", " — that moment has already passed."],
    ["earlier today", "2026-12-12", "08:00", " — that moment has already passed."],
    ["last year", "2025-06-01", "12:00", " — that moment has already passed."],
  ])("once, %s", (_name, date, time, ending) => {
    const p = base({ repeat: "once", date, time });
    expect(scheduleText(p)).toBe(`${date}T${time}`);
    const moment = localMoment(date, time);
    expect(moment).not.toBeNull();
    expect(scheduleSummary(p, NOW, "en-GB")).toBe(`Once, on ${longDay(moment as Date)} at ${time}${ending}`);
  });

  test("once with an empty time is read at midnight and shows a dash", () => {
    const p = base({ repeat: "once", date: "2026-12-14", time: "" });
    expect(scheduleText(p)).toBe("2026-12-14T");
    expect(scheduleSummary(p, NOW, "en-GB")).toBe("Once, on Monday 14 December at —.");
    // Midnight today has already gone by at a quarter past ten.
    expect(scheduleSummary(base({ repeat: "once", date: "2026-12-12", time: "" }), NOW, "en-GB")).toBe(
      "Once, on Saturday 12 December at — — that moment has already passed.",
    );
  });
});

describe("picker start", () => {
  test("starts daily at nine, on today's local date", () => {
    const late = new Date(2026, 0, 5, 23, 59);
    const p = initialPicker(late);
    expect(p).toMatchObject({
      repeat: "daily",
      time: "09:00",
      every: "2",
      unit: "hours",
      day: "monday",
      cron: "0 9 * * *",
    });
    expect(p.date).toBe("2026-01-05");
    expect(localDate(new Date(2027, 10, 30))).toBe("2027-11-30");
  });
});
