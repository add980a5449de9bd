#pragma once

#include <map>
#include <string>

namespace ruv {

/// "1,Entrance;2,Garden;"
inline std::string nameListToString(const std::map<int, std::string>& names)
{
    std::string text;
    for (const auto& [id, name] : names)
        text += std::to_string(id) + ',' + name + ';';
    return text;
}

} // namespace ruv
