#pragma once

namespace tw {
// Shown in both banners and in the exporter's tear line and Via line.
inline constexpr const char* kVersionText = "0.82b";
}  // namespace tw
