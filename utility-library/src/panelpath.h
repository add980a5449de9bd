#pragma once

#include <string>
#include <string_view>

namespace kelo {

/// Where one of the panel's fixed paths lies on this machine: `$PANEL_ROOT` (empty on a panel) followed by `path`.
std::string panelPath(std::string_view path);

/// `text` as one word of a shell command, whatever it contains.
std::string shellQuote(std::string_view text);

} // namespace kelo
