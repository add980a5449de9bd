#include "sipagent/digest.h"

#include "sipagent/composer.h"
#include "utility.h"

#include <fmt/format.h>
#include <osipparser2/osip_md5.h>

#include <algorithm>
#include <array>

namespace sip {

namespace {

/// A nonce is used once.
constexpr const char* kNonceCount = "00000001";

std::string md5(std::string text)
{
    osip_MD5_CTX context;
    std::array<unsigned char, 16> digest{};
    osip_MD5Init(&context);
    osip_MD5Update(&context, reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    osip_MD5Final(digest.data(), &context);
    return fmt::format("{:02x}", fmt::join(digest, ""));
}

std::string unquoted(const char* value)
{
    const std::string_view text = view(value);
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    return std::string(quoted ? text.substr(1, text.size() - 2) : text);
}

bool offersQopAuth(const osip_www_authenticate_t& challenge)
{
    std::string options = unquoted(challenge.qop_options);
    std::erase(options, ' ');
    return std::ranges::any_of(kelo::Utility::split(options, ','),
                               [](const std::string& option) { return equalsIgnoringCase(option, "auth"); });
}

bool isAnswerable(const osip_www_authenticate_t* challenge)
{
    return equalsIgnoringCase(view(challenge->auth_type), "Digest") && challenge->realm && challenge->nonce &&
           (!challenge->algorithm || equalsIgnoringCase(unquoted(challenge->algorithm), "MD5")) &&
           (!challenge->qop_options || offersQopAuth(*challenge));
}

void fillAnswer(osip_authorization_t& answer, const osip_message& request, const osip_www_authenticate_t& challenge,
                const Credentials& credentials)
{
    const std::string uri = written(osip_uri_to_str, request.req_uri);
    std::string nonces = unquoted(challenge.nonce);
    if (challenge.qop_options) {
        const std::string cnonce = randomToken();
        nonces += fmt::format(":{}:{}:auth", kNonceCount, cnonce);
        answer.message_qop = duplicate("auth");
        answer.nonce_count = duplicate(kNonceCount);
        answer.cnonce = osip_enquote(cnonce.c_str());
    }
    const std::string secret =
        md5(fmt::format("{}:{}:{}", credentials.user, unquoted(challenge.realm), credentials.password));
    const std::string subject = md5(fmt::format("{}:{}", methodOf(request), uri));

    answer.auth_type = duplicate("Digest");
    answer.username = osip_enquote(credentials.user.c_str());
    answer.realm = osip_strdup(challenge.realm);
    answer.nonce = osip_strdup(challenge.nonce);
    answer.opaque = osip_strdup(challenge.opaque);
    answer.uri = osip_enquote(uri.c_str());
    answer.algorithm = duplicate("MD5");
    answer.response = osip_enquote(md5(fmt::format("{}:{}:{}", secret, nonces, subject)).c_str());
}

} // namespace

bool answerChallenge(osip_message& request, const osip_message& response, const Credentials& credentials)
{
    const bool fromProxy = response.status_code == kProxyAuthenticationRequired;
    const auto challenges =
        elements<osip_www_authenticate_t>(fromProxy ? response.proxy_authenticates : response.www_authenticates);
    const auto challenge = std::ranges::find_if(challenges, isAnswerable);
    if (challenge == challenges.end())
        return false;

    osip_list_t& answers = fromProxy ? request.proxy_authorizations : request.authorizations;
    if (osip_list_size(&answers) > 0 && !equalsIgnoringCase(unquoted((*challenge)->stale), "true"))
        return false;
    clearElements(answers, osip_authorization_free);

    osip_authorization_t* answer = nullptr;
    if (osip_authorization_init(&answer) != OSIP_SUCCESS)
        return false;
    osip_list_add(&answers, answer, -1);
    fillAnswer(*answer, request, **challenge, credentials);
    osip_message_force_update(&request);
    return true;
}

void copyAuthorization(const osip_message& from, osip_message& to)
{
    copyElements(from.authorizations, to.authorizations, osip_authorization_clone);
    copyElements(from.proxy_authorizations, to.proxy_authorizations, osip_authorization_clone);
}

} // namespace sip
