#include "client/ws_config.h"

#include "logging.h"

#include <openssl/evp.h>

#include <algorithm>

namespace oxa {

namespace {

constexpr std::string_view kLogTarget = "oxa_ws_connection::client::ws_config";

std::string base64(const std::string& bytes)
{
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())));
    return text;
}

bool is_uri_character(unsigned char character)
{
    return character > ' ' && character < 0x7f && std::string_view("\"<>\\^`{|}").find(character) == std::string::npos;
}

} // namespace

std::string WsConfig::get_full_url() const
{
    const auto url = fmt::format("{}://{}{}/{}", use_wss ? "wss" : "ws", ip, port != 0 ? fmt::format(":{}", port) : "",
                                 path.value_or(""));
    const bool has_login = username && password;
    LOG(Debug, "get_full_url - {}{}", url, has_login ? "?ui***" : "");
    return has_login ? url + "?ui" + base64(*username + ":" + *password) : url;
}

Result<Uri> Uri::parse(const std::string& url)
{
    constexpr std::string_view kAfterScheme = "://";

    if (!std::ranges::all_of(url, is_uri_character))
        return failure("invalid uri character");
    const auto scheme_end = url.find(kAfterScheme);
    const auto authority = scheme_end + kAfterScheme.size();
    const auto path = scheme_end == std::string::npos ? scheme_end : url.find('/', authority);
    if (path == std::string::npos)
        return failure("invalid uri format");
    return Uri{url.substr(authority, path - authority), url.substr(path, url.find('#', path) - path)};
}

} // namespace oxa
