#pragma once

// The build gives the version from its project declaration.
#ifndef TIDEWICK_VERSION_TEXT
#error "TIDEWICK_VERSION_TEXT is defined by the build"
#endif

namespace tw {
// Shown in both banners and in the exporter's tear line and Via line.
inline constexpr const char* kVersionText = TIDEWICK_VERSION_TEXT;
}  // namespace tw
