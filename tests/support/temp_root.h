#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test {

/// A temporary folder that is `PANEL_ROOT` while it exists. Create it before any thread that reads the environment.
class TempRoot {
public:
    TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    ~TempRoot();

    /// Where a panel path, such as "/opt/userdata", lies.
    std::filesystem::path path(std::string_view panelPath = "") const;

    /// Writes a file in place, creating its folders.
    void write(std::string_view panelPath, std::string_view content) const;
    std::string read(std::string_view panelPath) const;

private:
    std::string m_folder;
};

/// A file's bytes; empty if it does not exist.
std::string readFile(const std::filesystem::path& path);

/// A path within the build folder of the running test, such as "bin/doorbridge".
std::filesystem::path buildPath(std::string_view relative);

/// A path within the source tree.
std::filesystem::path sourcePath(std::string_view relative);

} // namespace test
