#include "debug_form.h"

#include <fmt/core.h>

namespace oxa {

std::string quote(std::string_view text)
{
    constexpr std::string_view kSpecial = "\"\\\n\r\t";
    constexpr std::string_view kEscaped = "\"\\nrt";

    std::string quoted = "\"";
    for (const char character : text) {
        if (const auto index = kSpecial.find(character); index != std::string_view::npos)
            quoted += {'\\', kEscaped[index]};
        else if (const auto code = static_cast<unsigned char>(character); code < ' ' || code == 0x7f)
            quoted += fmt::format("\\x{:02x}", code);
        else
            quoted += character;
    }
    return quoted + '"';
}

} // namespace oxa
