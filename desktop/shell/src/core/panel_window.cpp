/*
 * Places the panel at the right edge of a monitor's work area and switches it between its
 * collapsed and open forms. `set_mode` changes the look first and the geometry after, through
 * `dock`, which remembers the width it placed. That remembered width is what lets
 * `work_area_changed` place the window again; it is cleared when the user's own size takes over,
 * and then the window is left alone. Cosmetic failures are ignored, placement failures are
 * returned.
 */
#include "core/panel_window.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace zul {
namespace {

constexpr std::array<std::pair<std::string_view, ResizeEdge>, 8> RESIZE_EDGES = {{
    {"North", ResizeEdge::north},
    {"South", ResizeEdge::south},
    {"East", ResizeEdge::east},
    {"West", ResizeEdge::west},
    {"NorthEast", ResizeEdge::north_east},
    {"NorthWest", ResizeEdge::north_west},
    {"SouthEast", ResizeEdge::south_east},
    {"SouthWest", ResizeEdge::south_west},
}};

}  // namespace

uint32_t physical_width(uint32_t logical_width, double scale) {
  const double scaled = std::round(static_cast<double>(logical_width) * scale);  // halves away from zero
  // Also catches NaN, which must not reach the integer conversion.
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
  // Computed in 64 bits, so a monitor left of the primary one, with a negative x, works too. With
  // x 1920, width 1920 and scale 1.5, the collapsed 18 becomes 27 and the window starts at 3813.
  const auto x = static_cast<int32_t>(static_cast<int64_t>(area.x) + area.width - width);
  return window.set_position(x, area.y);
}

void apply_panel_frame(PanelWindow& window, bool open) {
  (void)window.set_resizable(open);
  (void)window.remove_border_line();
  if (!open) (void)window.set_rounded_corners(false);
}

std::optional<ResizeEdge> resize_edge(std::string_view direction) {
  for (const auto& [name, edge] : RESIZE_EDGES) {
    if (name == direction) return edge;
  }
  return std::nullopt;
}

Status Panel::dock(uint32_t logical_width) {
  // Cleared first, so a failed placement is not taken for a standing one.
  docked_width_.reset();
  if (auto placed = place_panel(window_, logical_width); !placed.ok()) return placed;
  docked_width_ = logical_width;
  return success();
}

Status Panel::collapse_at_start() {
  window_.show_collapsed(true);
  if (auto placed = dock(PanelWidths::collapsed); !placed.ok()) return placed;
  open_ = false;
  apply_panel_frame(window_, false);
  return success();
}

Status Panel::set_mode(const ModeRequest& request) {
  const bool collapsed = request.mode == "collapsed";
  const bool dark = request.dark.value_or(false);
  const bool keep_size = request.keep_size.value_or(false);

  (void)window_.set_backdrop(collapsed ? std::nullopt : std::optional<Tint>(dark ? DARK_TINT : LIGHT_TINT));
  window_.show_collapsed(collapsed);
  open_ = !collapsed;
  apply_panel_frame(window_, open_);
  // A panel closing while it holds the keyboard hands it back to where the user was before.
  if (collapsed) (void)window_.give_back_focus();

  if (collapsed || !keep_size) {
    // Any open mode other than "wide" gets the expanded width.
    const uint32_t width = collapsed                ? PanelWidths::collapsed
                           : request.mode == "wide" ? PanelWidths::wide
                                                    : PanelWidths::expanded;
    if (auto placed = dock(width); !placed.ok()) return placed;
  } else {
    docked_width_.reset();  // the size and place stay the user's
  }
  if (collapsed) return success();
  (void)window_.set_rounded_corners(true);
  if (request.focus.value_or(true)) (void)window_.focus();
  return success();
}

void Panel::start_resize_drag(std::string_view direction) {
  const auto edge = resize_edge(direction);
  if (!open_ || !edge) return;  // a collapsed handle is not resizable
  // The width is forgotten only if the drag really began; otherwise the placement still stands and
  // keeps following the work area.
  if (window_.begin_resize_drag(*edge).ok()) docked_width_.reset();
}

void Panel::work_area_changed() {
  // The width is passed by value, so it survives the reset at the start of `dock`.
  if (docked_width_) (void)dock(*docked_width_);
}

}  // namespace zul
