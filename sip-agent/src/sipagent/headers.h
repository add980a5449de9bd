#pragma once

#include "sipagent/message.h"
#include "sipagent/osip.h"
#include "sipagent/udp.h"

#include <optional>
#include <string>

// Reading messages. Beyond `readDatagram`, every message is one that it accepted or one that we built.

namespace sip {

/// Why a request that could be read is refused before anything else sees it.
struct Refusal {
    int status;              ///< 400, 415, 420, 505 or 513
    std::string fault;       ///< for the log
    std::string unsupported; ///< of a 420: the extensions that it requires and we lack
};

/// What a datagram holds: a good message, a request to refuse, or neither.
struct Received {
    /// A SIP message with all the headers that identify it and at most one body.
    Message message{};
    /// A request that breaks the rules, perhaps without the headers that identify it or without its body.
    Message refused{};
    std::optional<Refusal> refusal{};
};

/// The line ends before the start line are skipped, as oSIP skips them, and every bound is of the message behind them.
/// A request's top Via is marked with its source, to which the answers then go.
Received readDatagram(std::string_view datagram, const Endpoint& source);
/// Only the good message.
Message parseDatagram(std::string_view bytes, const Endpoint& source);

/// oSIP builds its lists in quadratic time, and walks them so: one datagram of thousands of tiny elements would hold up
/// the agent for a quarter of a second, and keep more than a megabyte. The elements of a message are its lines and what
/// its commas, semicolons and ampersands divide; a CR LF ends one line, and so does a lone CR or LF.
bool hasTooManyElements(std::string_view message);
/// The elements of a session description are its lines and what its blanks divide outside attribute lines, whose
/// values oSIP keeps whole.
bool hasTooManyElementsOfDescription(std::string_view description);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// Empty if the parameter is absent or has no value.
std::string parameter(const osip_list_t& parameters, std::string_view name);
void removeParameter(osip_list_t& parameters, std::string_view name);
/// Of a header for which oSIP has no field of its own; empty if it is absent.
std::string headerValue(const osip_message& message, const char* name);

/// Of a request, or of the request that a response answers.
std::string_view methodOf(const osip_message& message);
int cseqOf(const osip_message& message);
std::string callIdOf(const osip_message& message);
std::string tagOf(const osip_from_t& address);
osip_via_t& topVia(const osip_message& message);

inline bool isSuccess(int status)
{
    return status >= kOk && status < kMultipleChoices;
}

/// An address as a From, To or Contact header has it.
using Address = kelo::CHandle<osip_from_t, osip_from_free>;
/// Null unless the text is one address with a host.
Address parseAddress(const std::string& text);

/// Nothing unless the URI's host is an IPv4 address.
std::optional<Endpoint> endpointOf(const osip_uri_t* uri);

} // namespace sip
