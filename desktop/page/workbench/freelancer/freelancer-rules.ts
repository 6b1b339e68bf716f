import type { FreelancerProject } from "../../client/records";

/** Description shown of a project, in UTF-16 code units, cut without an ellipsis. */
export const DESCRIPTION_LIMIT = 600;

const shown = (value: string | number | null): string => (value === null || value === "" ? "—" : String(value));

export function budgetLine(project: FreelancerProject): string {
  return `Budget: ${shown(project.budget)} ${project.currency ?? ""} · Bids: ${shown(project.bids_count)}`;
}

export function skillsLine(project: FreelancerProject): string {
  return `Skills: ${shown(project.skills)}`;
}

/** Words are the pieces between runs of white space. */
export function wordCount(text: string): number {
  return text.split(/\s+/).filter((piece) => piece !== "").length;
}
