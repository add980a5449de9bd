#include "demomode/demo_media.h"

#include "chandle.h"
#include "panelpath.h"
#include "tracing.h"
#include "utility.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ruv::demo {

std::string MediaDirectory::pathOf(const std::string& name) const
{
    return kelo::panelPath(folder) + name + extension;
}

std::optional<std::map<int, std::string>>
MediaDirectory::read(const std::function<void(const std::string&)>& onFile) const
{
    const kelo::CHandle<DIR, closedir> directory(opendir(kelo::panelPath(folder).c_str()));
    if (!directory) {
        std::perror("opendir");
        return std::nullopt;
    }

    const dirent* entry = readdir(directory.get());
    if (!entry)
        TRACE(Warn) << emptyWarning;

    std::vector<std::string> names;
    for (; entry; entry = readdir(directory.get())) {
        const std::string fileName = entry->d_name;
        const auto dot = fileName.find('.');
        if (dot == std::string::npos || fileName.substr(dot) != extension)
            continue;
        if (onFile)
            onFile(fileName);
        names.push_back(fileName.substr(0, dot));
    }
    std::ranges::stable_sort(names, {}, kelo::Utility::lowerCase);

    std::map<int, std::string> numbered;
    for (std::string& name : names)
        numbered.emplace(numbered.size() + 1, std::move(name));
    return numbered;
}

} // namespace ruv::demo
