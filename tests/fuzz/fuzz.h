#pragma once

#include <string_view>
#include <vector>

namespace fuzz {

/// Tries one input; each fuzzer defines it. The process has a network of its own with nothing but loopback, and every
/// trace line is built and thrown away.
void run(std::string_view input);

/// Ends the process, which makes the input a finding, unless the promise holds.
void require(bool holds, const char* promise);

/// The steps of an input that tells a story. A line "~~" stands between two, and belongs to neither.
std::vector<std::string_view> steps(std::string_view input);

} // namespace fuzz
