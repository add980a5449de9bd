#pragma once

#include "encryption/records.h"

#include <vector>

// The JSON in which the menu and its clients talk about forwardings. Every value in it is a string.

namespace ruv::guimenu {

/// The forwardings of one door button.
class DoorButtonForwardings {
public:
    DoorButtonForwardings(int doorButtonId, std::string name) : m_doorButtonId(doorButtonId), m_name(std::move(name)) {}

    /// Lists a forwarding, once per id. It becomes the current one if it is the first, or is flagged 0 or 1.
    void add(int id, const Forwarding& forwarding);

    /// Whether the current forwarding is switched on.
    bool isActive() const { return m_active; }

    std::string toJson() const;

private:
    struct Entry {
        int id;
        std::string name;
    };

    int m_doorButtonId;
    std::string m_name;
    std::vector<Entry> m_entries; ///< in the order of their arrival
    int m_currentId = 0;
    bool m_active = false;
};

struct ForwardingChange {
    int doorButtonId;
    int forwardingId;
    int active;
};

/// The changes in a client's array of objects with "bid", "fid" and "active". An unreadable element is skipped with a
/// warning; a text that is no array holds none.
std::vector<ForwardingChange> parseForwardingChanges(const std::string& text);

} // namespace ruv::guimenu
