#include "from_parser.h"

#include "ibasecall.h"
#include "tracing.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace ruv {

namespace {

/// A piece matches a token by beginning with it.
struct Token {
    std::string_view text;
    const char* label;
    CALLER_TYPE callType = CALLER_NONE;              ///< of a type token
    void (*store)(CallerInfo&, int value) = nullptr; ///< of a key
};

constexpr std::array<Token, 7> FROM_HEADER_TOKENS{{
    {"TR", "Doorstation: ", CALLER_DOOR_STATION},
    {"ER", "Floor: ", CALLER_FLOOR},
    {"IR", "Intern: ", CALLER_INTERNAL},
    {"RUVC", "RUVC: ", CALLER_PANEL},
    {"CAMID", "CamId: ", CALLER_NONE, [](CallerInfo& info, int value) { info.cameraId = value; }},
    {"CAM", "Camera: ", CALLER_NONE, [](CallerInfo& info, int value) { info.hasCamera = value == 1; }},
    {"M", "Melody: ", CALLER_NONE, [](CallerInfo& info, int value) { info.melody = value; }},
}};

const Token* findToken(const std::string& piece)
{
    const auto token =
        std::ranges::find_if(FROM_HEADER_TOKENS, [&](const Token& token) { return piece.starts_with(token.text); });
    return token == FROM_HEADER_TOKENS.end() ? nullptr : &*token;
}

class Scanner {
public:
    /// Throws what `std::stoi` throws.
    CallerInfo scan(const std::string& text)
    {
        std::string piece;
        for (const char c : text) {
            if (m_info.callType == CALLER_PANEL && m_namesRead == 2)
                break;
            if (c == '|')
                endPiece(std::exchange(piece, {}));
            else if (c == '=' && !m_key)
                takeKey(std::exchange(piece, {}));
            else if (c != '"' && c != '\\')
                piece += c;
        }
        return m_info;
    }

private:
    void takeKey(const std::string& piece)
    {
        TRACE(Verbose) << "FieldName: " << piece;
        if (const Token* token = findToken(piece); token && token->store) {
            m_key = token;
            m_namesRead = 0;
        }
    }

    void endPiece(const std::string& piece)
    {
        if (const Token* key = std::exchange(m_key, nullptr)) {
            TRACE(Verbose) << key->label << piece;
            key->store(m_info, std::stoi(piece));
        } else if (m_info.callType != CALLER_NONE) {
            takeName(piece);
        } else if (const Token* token = findToken(piece); token && !token->store) {
            TRACE(Verbose) << token->label << piece;
            m_info.callType = token->callType;
        }
    }

    void takeName(const std::string& piece)
    {
        if (m_namesRead == 2)
            return;
        // A panel names the button first, everybody else the station.
        const bool isStation = (m_namesRead++ == 0) != (m_info.callType == CALLER_PANEL);
        TRACE(Verbose) << (isStation ? "Station: " : "ButtonName: ") << piece;
        (isStation ? m_info.stationName : m_info.buttonName) = piece;
    }

    CallerInfo m_info;
    const Token* m_key = nullptr; ///< the key whose value is being read
    int m_namesRead = 0;          ///< since the last key
};

} // namespace

bool parseFrom(const std::string& display, CallerInfo& info)
{
    const std::string text = display + '|';
    try {
        CallerInfo parsed = Scanner().scan(text);
        if (parsed.callType == CALLER_NONE)
            return false;
        info = std::move(parsed);
        return true;
    } catch (const std::logic_error& error) {
        TRACE(Error) << "Failed to parse from line: " << text << ", " << error.what();
        return false;
    }
}

} // namespace ruv
