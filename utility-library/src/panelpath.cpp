#include "panelpath.h"

#include <cstdlib>

namespace kelo {

std::string panelPath(std::string_view path)
{
    const char* root = std::getenv("PANEL_ROOT");
    return std::string(root ? root : "").append(path);
}

std::string shellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace kelo
