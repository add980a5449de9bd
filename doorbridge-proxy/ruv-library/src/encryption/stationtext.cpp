#include "encryption/stationtext.h"

#include "utility.h"

namespace ruv {

std::optional<StationText> StationText::parse(const std::string& text)
{
    const auto pieces = kelo::Utility::split(text, '|');
    switch (pieces.size()) {
    case 0:
        return std::nullopt;
    case 2:
        return StationText{pieces[0], pieces[1], "", false};
    case 3:
        return StationText{pieces[0], pieces[1], pieces[2], true};
    default:
        return StationText{std::nullopt, pieces[0], "", true};
    }
}

} // namespace ruv
