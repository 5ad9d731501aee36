// Events from the host to a window's page: the host names an event and gives
// its detail as JSON text; the page's listeners (onHostEvent in the page) get
// the parsed detail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The script that hands event `name` with `detail_json` to the bridge's page
// half. nullopt with `error` set when the name is empty or the detail is not
// JSON text.
std::optional<std::string> host_event_script(std::string_view name, std::string_view detail_json,
                                             std::string& error);

// The detail of "pinch-zoomed": a touchpad pinch's phase ("begin", "update",
// "end"), its scale since it began, and its centre in the view's pixels.
std::string pinch_detail_json(std::string_view phase, double scale, double x, double y);

// Hands event `name` to the page of the window labelled `window_label`.
// Returns false with `error` set when there is no such window or the event
// cannot be written (see host_event_script). Delivery happens later, on the
// page's own thread; a page that is not loaded yet misses the event.
// Implemented by the platform backend; call on the main thread.
bool emit_event(std::string_view window_label, std::string_view name, std::string_view detail_json,
                std::string& error);

}  // namespace shell
