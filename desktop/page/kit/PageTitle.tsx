import type { ComponentChildren } from "preact";

/** The heading row of a view: title, optional muted line under it, optional element at the right. */
export function PageTitle({ title, sub, right }: { title: string; sub?: string; right?: ComponentChildren }) {
  return (
    <div class="pagetitle">
      <div class="grow">
        <h1>{title}</h1>
        {sub && <p class="muted">{sub}</p>}
      </div>
      {right}
    </div>
  );
}
