#include "statemachine/gui_menu/forwardings.h"

#include "jsonutility.h"
#include "tracing.h"
#include "utility.h"

#include <algorithm>

namespace ruv::guimenu {

namespace {

namespace json = kelo::json;

std::optional<int> readNumber(const json::Value& element, const char* key)
{
    return element.contains(key) ? kelo::Utility::scanNumber<int>(json::text(element[key])) : std::nullopt;
}

} // namespace

void DoorButtonForwardings::add(int id, const Forwarding& forwarding)
{
    if (m_entries.empty() || forwarding.activated == 0 || forwarding.activated == 1) {
        m_currentId = id;
        m_active = forwarding.activated == 1;
    }
    if (std::ranges::find(m_entries, id, &Entry::id) == m_entries.end())
        m_entries.push_back({id, forwarding.name});
}

std::string DoorButtonForwardings::toJson() const
{
    auto entries = json::Value::array();
    for (const Entry& entry : m_entries)
        entries.push_back({{"id", std::to_string(entry.id)}, {"name", entry.name}});
    return json::write({
        {"active", m_active ? "1" : "0"},
        {"fid", std::to_string(m_currentId)},
        {"forwardings", entries},
        {"id", std::to_string(m_doorButtonId)},
        {"name", m_name},
    });
}

std::vector<ForwardingChange> parseForwardingChanges(const std::string& text)
{
    const json::Value document = json::parse(text);
    if (!document.is_array())
        return {};

    std::vector<ForwardingChange> changes;
    for (const json::Value& element : document) {
        const auto doorButtonId = readNumber(element, "bid");
        const auto forwardingId = readNumber(element, "fid");
        const auto active = readNumber(element, "active");
        if (doorButtonId && forwardingId && active)
            changes.push_back({*doorButtonId, *forwardingId, *active});
        else
            TRACE(Warn) << "bid, fid and active of a forwarding must be numbers in strings"
                        << Trace::Value("element", json::write(element));
    }
    return changes;
}

} // namespace ruv::guimenu
