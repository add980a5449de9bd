#pragma once

// GCC 12 takes parts of its own <regex> for uninitialised when it optimises for the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test {

/// Where a description departs from the SDP grammar, read strictly: the lines of the session in their order, an m=
/// line with at least one format and nothing after its last, and every dynamic RTP payload type named by an rtpmap
/// before any other attribute of it.
inline std::vector<std::string> grammarFaults(const std::string& text)
{
    static const std::regex kLine("([a-z])=(\\S(?:.*\\S)?)");
    static const std::map<char, std::regex> kValues{
        {'v', std::regex("0")},
        {'o', std::regex("\\S+ \\d+ \\d+ IN IP4 \\d+\\.\\d+\\.\\d+\\.\\d+")},
        {'s', std::regex(".+")},
        {'c', std::regex("IN IP4 \\d+\\.\\d+\\.\\d+\\.\\d+")},
        {'t', std::regex("\\d+ \\d+")},
        {'m', std::regex("[a-zA-Z]+ \\d+(/\\d+)? [a-zA-Z0-9]+(/[a-zA-Z0-9]+)*( [!-~]+)+")},
        {'a', std::regex("[!-9;-~]+(:.*)?")},
    };
    static const std::regex kPayloadAttribute("(rtpmap|fmtp):(\\d+) (.+)");
    static const std::regex kRtpmap("[!-.0-~]+/\\d+(/\\d+)?");
    constexpr std::string_view kSessionOrder = "vosct";

    std::vector<std::string> faults;
    if (!text.ends_with("\r\n"))
        faults.emplace_back("does not end with CR LF");
    std::size_t sessionLine = 0;
    std::vector<std::string> formats; // of the current m= line
    std::set<std::string> named;      // its payload types that have an rtpmap
    bool isRtp = false;
    for (std::size_t begin = 0, end = 0; begin < text.size(); begin = end + 2) {
        end = std::min(text.find("\r\n", begin), text.size());
        const std::string line = text.substr(begin, end - begin);
        std::smatch parts;
        if (line.find_first_of("\r\n") != std::string::npos || !std::regex_match(line, parts, kLine)) {
            faults.push_back("not a line: '" + line + "'");
            continue;
        }
        const char type = line[0];
        const std::string value = parts[2];
        if (const auto rule = kValues.find(type); rule == kValues.end() || !std::regex_match(value, rule->second))
            faults.push_back("bad value: '" + line + "'");
        if (formats.empty() && type != 'm' && type != 'a') {
            if (sessionLine >= kSessionOrder.size() || kSessionOrder[sessionLine++] != type)
                faults.push_back("out of order: '" + line + "'");
        }
        if (type == 'm') {
            if (sessionLine < kSessionOrder.size())
                faults.push_back("a session line is missing before '" + line + "'");
            sessionLine = kSessionOrder.size();
            std::istringstream words(value);
            std::string media, port, proto, format;
            words >> media >> port >> proto;
            formats.clear();
            while (words >> format)
                formats.push_back(format);
            named.clear();
            isRtp = proto.starts_with("RTP/");
        } else if (std::smatch attribute; type == 'a' && std::regex_match(value, attribute, kPayloadAttribute)) {
            const std::string payload = attribute[2];
            if (std::ranges::find(formats, payload) == formats.end())
                faults.push_back("not a format of its stream: '" + line + "'");
            if (attribute[1] == "rtpmap") {
                named.insert(payload);
                if (!std::regex_match(attribute[3].str(), kRtpmap))
                    faults.push_back("no encoding and clock rate: '" + line + "'");
            } else if (isRtp && std::stoi(payload) >= 96 && !named.contains(payload)) {
                faults.push_back("dynamic payload type without a preceding rtpmap: '" + line + "'");
            }
        }
    }
    return faults;
}

} // namespace test
