#include "devicestackjson.h"

#include "jsonutility.h"

#include <boost/property_tree/json_parser.hpp>

#include <optional>
#include <sstream>

namespace kelo::dsc {

namespace {

using Tree = boost::property_tree::iptree;

/// A request about one object, with `entry` as the only element of its array `list`, if one is named.
std::string request(const char* command, unsigned long id, const std::string& list = {}, const Tree& entry = {})
{
    Tree tree;
    tree.put("command", command);
    tree.put("object.id", std::to_string(id));
    if (!list.empty())
        tree.put_child("object." + list, {}).push_back({"", entry});

    std::ostringstream text;
    write_json(text, tree, false);
    return text.str();
}

std::string readEntry(const std::string& answer, const char* list, const std::optional<std::string>& set,
                      const std::string& key)
{
    auto document = json::parse(answer);
    auto& entries = json::member(json::member(json::member(document, "response"), "object"), list);
    if (!entries.is_array())
        return {};
    for (auto& entry : entries) {
        if ((!set || json::text(json::member(entry, "set")) == *set) && json::text(json::member(entry, "key")) == key)
            return json::text(json::member(entry, "value"));
    }
    return {};
}

} // namespace

std::string getParameterRequest(unsigned long id, const std::string& set, const std::string& key)
{
    Tree entry;
    entry.put("set", set);
    entry.put("key", key);
    return request("GetConfiguration", id, "parameters", entry);
}

std::string setParameterRequest(unsigned long id, const std::string& set, const std::string& key,
                                const std::string& value)
{
    Tree entry;
    entry.put("set", set);
    if (!key.empty())
        entry.put("key", key);
    if (!value.empty())
        entry.put("value", value);
    return request("SetConfiguration", id, "parameters", entry);
}

std::string getMetadataRequest(unsigned long id)
{
    return request("GetConfiguration", id);
}

std::string setMetadataRequest(unsigned long id, const std::string& key, const std::string& value)
{
    Tree entry;
    entry.put("key", key);
    entry.put("value", value);
    return request("SetConfiguration", id, "metadata", entry);
}

std::string readAppValue(const std::string& answer)
{
    auto document = json::parse(answer);
    return json::text(json::member(json::member(document, "response"), "value"));
}

std::string readParameter(const std::string& answer, const std::string& set, const std::string& key)
{
    return readEntry(answer, "parameters", set, key);
}

std::string readMetadata(const std::string& answer, const std::string& key)
{
    return readEntry(answer, "metadata", std::nullopt, key);
}

} // namespace kelo::dsc
