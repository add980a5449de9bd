#pragma once

#include <string_view>

namespace kelo {

/// Writes all the bytes, over short writes and signals. False on the first failure, which `errno` then names.
bool writeAll(int fd, std::string_view bytes);

} // namespace kelo
