import { Component, type ComponentChildren } from "preact";

/**
 * Its content, not drawn again while the panel stays collapsed: the frame redraws at every poll of
 * the remote sessions, and behind a collapsed panel nobody sees the views it would redraw. The
 * drawing that collapses the panel goes through, and so does the first one after it opens.
 */
export class HeldWhileCollapsed extends Component<{ open: boolean; children: ComponentChildren }> {
  override shouldComponentUpdate(next: { open: boolean }): boolean {
    return next.open || this.props.open;
  }

  override render(): ComponentChildren {
    return this.props.children;
  }
}
