#include "core/panel_window.h"

#include <cmath>
#include <limits>

namespace zul {

uint32_t physical_width(uint32_t logical_width, double scale) {
  const double scaled = std::round(static_cast<double>(logical_width) * scale);  // halves away from zero
  if (!(scaled > 0)) return 0;
  if (scaled >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(scaled);
}

Status place_panel(PanelWindow& window, uint32_t logical_width) {
  auto current = window.current_monitor();
  if (!current.ok()) return fail(current.error());
  auto primary = window.primary_monitor();
  if (!primary.ok()) return fail(primary.error());
  const std::optional<MonitorInfo>& monitor = current.value() ? current.value() : primary.value();
  if (!monitor) return fail("no monitor");

  const Rect& area = monitor->work_area;
  const uint32_t width = physical_width(logical_width, monitor->scale);
  // Size before position, so the right edge lands on the work area's edge.
  if (auto sized = window.set_inner_size(width, area.height); !sized.ok()) return sized;
  const auto x = static_cast<int32_t>(static_cast<int64_t>(area.x) + area.width - width);
  return window.set_position(x, area.y);
}

void apply_panel_frame(PanelWindow& window, bool open) {
  (void)window.set_resizable(open);
  (void)window.remove_border_line();
  if (!open) (void)window.set_rounded_corners(false);
}

Status set_mode(PanelWindow& window, const ModeRequest& request) {
  const bool collapsed = request.mode == "collapsed";
  const bool dark = request.dark.value_or(false);
  const bool keep_size = request.keep_size.value_or(false);

  (void)window.set_backdrop(collapsed ? std::nullopt : std::optional<Tint>(dark ? DARK_TINT : LIGHT_TINT));
  apply_panel_frame(window, !collapsed);

  if (collapsed || !keep_size) {
    const uint32_t width = collapsed                ? PanelWidths::collapsed
                           : request.mode == "wide" ? PanelWidths::wide
                                                    : PanelWidths::expanded;
    if (auto placed = place_panel(window, width); !placed.ok()) return placed;
  }
  if (collapsed) return success();
  (void)window.set_rounded_corners(true);
  (void)window.focus();
  return success();
}

}  // namespace zul
