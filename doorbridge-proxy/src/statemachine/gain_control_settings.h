#pragma once

#include <string>

namespace ruv {

/// Puts the application value "GainControlParameters" in force: a JSON object of numbers written as strings, and two
/// arrays of such. A threshold or time that is missing or bad keeps its value; a missing table becomes empty.
void applyGainControlSettings(const std::string& text);

} // namespace ruv
