#pragma once

#include "chandle.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct osip_content_type;
struct osip_message;
struct sdp_message;

namespace sip {

enum Status : int {
    kTrying = 100,
    kRinging = 180,
    kOk = 200,
    kMultipleChoices = 300,
    kBadRequest = 400,
    kUnauthorized = 401,
    kForbidden = 403,
    kMethodNotAllowed = 405,
    kProxyAuthenticationRequired = 407,
    kUnsupportedMediaType = 415,
    kBadExtension = 420,
    kIntervalTooBrief = 423,
    kTemporarilyUnavailable = 480,
    kCallDoesNotExist = 481,
    kLoopDetected = 482,
    kBusyHere = 486,
    kRequestTerminated = 487,
    kNotAcceptableHere = 488,
    kBadEvent = 489,
    kRequestPending = 491,
    kServerInternalError = 500,
    kVersionNotSupported = 505,
    kMessageTooLarge = 513,
    kBusyEverywhere = 600,
    kDecline = 603,
    kLastStatus = 699,
};

void freeMessage(osip_message* message);

/// A request or response in oSIP's form.
using Message = kelo::CHandle<osip_message, freeMessage>;

/// A session description in oSIP's form.
using Sdp = std::shared_ptr<sdp_message>;

/// Names and values.
using Headers = std::vector<std::pair<const char*, std::string>>;

/// The first body, whatever its type.
std::optional<std::string> bodyOf(const osip_message& message);

/// Whether it is application/sdp, in any case.
bool isSdp(const osip_content_type* type);
/// Null unless the text is a session description.
Sdp parseSdp(const std::string& text);
/// Null unless the body is a session description.
Sdp sdpOf(const osip_message& message);

/// The body goes out byte for byte.
void setBody(osip_message& message, const char* contentType, std::string_view body);
/// In place of every body; the type stays.
void replaceBody(osip_message& message, std::string_view body);
/// The body, and the text that the message was read from.
void dropBody(osip_message& message);
void addHeader(osip_message& message, const char* name, const std::string& value);
void addHeaders(osip_message& message, const Headers& headers);

/// Null stays null.
Message clone(const osip_message* message);

/// As on the wire; empty if it cannot be written.
std::string toText(osip_message& message);
std::string toText(sdp_message& sdp);

} // namespace sip
