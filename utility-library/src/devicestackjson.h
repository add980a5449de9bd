#pragma once

#include <string>

/// The JSON that the device-stack client writes and reads itself. A reader yields the empty text for whatever is
/// missing or not a string.
namespace kelo::dsc {

std::string getParameterRequest(unsigned long id, const std::string& set, const std::string& key);
std::string setParameterRequest(unsigned long id, const std::string& set, const std::string& key,
                                const std::string& value);
std::string getMetadataRequest(unsigned long id);
std::string setMetadataRequest(unsigned long id, const std::string& key, const std::string& value);

std::string readAppValue(const std::string& answer);
std::string readParameter(const std::string& answer, const std::string& set, const std::string& key);
std::string readMetadata(const std::string& answer, const std::string& key);

} // namespace kelo::dsc
