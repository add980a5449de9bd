#pragma once

#include <string>

struct osip_message;

namespace sip {

/// They answer the challenges of every realm.
struct Credentials {
    std::string user;
    std::string password;
};

/// Adds the answer to a 401's or 407's MD5 digest challenge to the request. False if there is none that we can answer,
/// or if the request had answered one already and was not just told that the nonce is stale.
bool answerChallenge(osip_message& request, const osip_message& response, const Credentials& credentials);

/// An ACK carries the credentials of its INVITE.
void copyAuthorization(const osip_message& from, osip_message& to);

} // namespace sip
