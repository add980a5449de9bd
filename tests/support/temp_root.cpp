#include "support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test {

namespace fs = std::filesystem;

TempRoot::TempRoot() : m_folder(fs::temp_directory_path() / "panel-XXXXXX")
{
    if (!mkdtemp(m_folder.data()))
        throw std::system_error(errno, std::generic_category(), m_folder);
    setenv("PANEL_ROOT", m_folder.c_str(), 1);
}

// PANEL_ROOT stays set: a straggler must fail on the missing folder, not reach the machine's own.
TempRoot::~TempRoot()
{
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

fs::path TempRoot::path(std::string_view panelPath) const
{
    return m_folder + std::string(panelPath);
}

void TempRoot::write(std::string_view panelPath, std::string_view content) const
{
    fs::create_directories(path(panelPath).parent_path());
    std::ofstream(path(panelPath), std::ios::binary) << content;
}

std::string TempRoot::read(std::string_view panelPath) const
{
    return readFile(path(panelPath));
}

std::string readFile(const fs::path& path)
{
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

fs::path buildPath(std::string_view relative)
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / relative;
}

fs::path sourcePath(std::string_view relative)
{
    return fs::path(PANEL_SOURCE_DIR) / relative;
}

} // namespace test
