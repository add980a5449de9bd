// The first step names the panel's requests, a letter each. The others are what the gateway does:
//
//     k          the key stage, done properly
//     r...       it sends the rest of the step as a record, properly enciphered
//     a          it answers the panel's MESSAGE
//     w          it lets the panel's timer run out
//     anything else is a body as it stands

#include "encryption/action.h"
#include "encryption/actualcamera.h"
#include "encryption/bellbutton.h"
#include "encryption/camera.h"
#include "encryption/configurationchannel.h"
#include "encryption/doorautomaticstate.h"
#include "encryption/doorstation.h"
#include "encryption/favoritkey.h"
#include "encryption/forwarding.h"
#include "encryption/homestation.h"
#include "encryption/internalcall.h"
#include "encryption/last_floor_call.h"
#include "encryption/ringtone.h"
#include "fuzz.h"
#include "support/manual_dispatcher.h"

namespace fuzz {

namespace {

using namespace ruv;
using namespace std::chrono_literals;
using Key = AesBlockBuffer::Key;

constexpr std::size_t kMaxRequests = 16;
constexpr int kTid = 1;

/// Null for a letter that names no item.
std::unique_ptr<IRequest> createItem(char letter)
{
    const auto ignore = [](const auto&...) {};
    // clang-format off
    switch (letter) {
    case 'a': return std::make_unique<Action>(ignore);
    case 'b': return std::make_unique<BellButton>(ignore);
    case 'c': return std::make_unique<Camera>(ignore);
    case 'd': return std::make_unique<DoorStation>(ignore);
    case 'f': return std::make_unique<Forwardings>(ignore);
    case 'h': return std::make_unique<HomeStation>(ignore);
    case 'i': return std::make_unique<InternalCall>(ignore);
    case 'k': return std::make_unique<FavoritKey>(1, ignore);
    case 'l': return std::make_unique<LastFloorCall>(ignore);
    case 'r': return std::make_unique<RingTone>(ignore);
    case 's': return std::make_unique<DoorAutomaticState>(ignore);
    case 'v': return std::make_unique<ActualCamera>();
    default:  return nullptr;
    }
    // clang-format on
}

/// The password is empty and the gateway's key stage holds only zeros, so every key but the panel's own is zero.
class Story {
public:
    void request(char letter)
    {
        const auto completion = [this, index = m_completed.size()](bool) {
            require(!m_completed[index], "a request completes once");
            m_completed[index] = true;
        };
        m_completed.push_back(false);
        if (auto item = createItem(letter))
            m_channel.processRequest(m_items.emplace_back(std::move(item)).get(), 1, completion);
        else if (letter == 'C')
            m_channel.processCommand(1, "text", completion);
        else
            m_channel.processAction(letter - '0', 1, completion);
    }

    void play(std::string_view step)
    {
        if (step == "k")
            sendEnciphered(BODY_STATE_KEY_STAGE_2, {}, m_panelKey);
        else if (step.starts_with('r'))
            sendEnciphered(BODY_STATE_PAYLOAD, step.substr(1), {});
        else if (step == "a")
            m_channel.onMessageAnswered(kTid);
        else if (step == "w")
            m_clock.advance(3s);
        else
            m_channel.onMessageNew({step});
    }

    void readItems()
    {
        for (const auto& item : m_items)
            item->toString();
    }

private:
    void sendEnciphered(BODY_STATE state, std::string_view plain, const Key& key)
    {
        AesBlockBuffer buffer;
        buffer.setKey(key);
        buffer.loadPadded({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
        require(buffer.encipherAll(), "the cipher works");
        m_channel.onMessageNew({ConfigMessageBody{state, buffer.output()}.toText()});
    }

    int hear(const std::string& text)
    {
        if (const auto body = ConfigMessageBody::parse(text).value(); body.state == BODY_STATE_KEY_STAGE_1) {
            AesBlockBuffer buffer;
            buffer.loadPadded(body.block);
            require(buffer.decipherAll(), "the cipher works");
            const auto& block = buffer.output();
            const auto offset = std::min<std::size_t>(block[2], block.size() - m_panelKey.size());
            std::copy_n(block.begin() + offset, m_panelKey.size(), m_panelKey.begin());
        }
        return kTid;
    }

    test::ManualDispatcher m_clock;
    std::vector<std::unique_ptr<IRequest>> m_items;
    std::vector<bool> m_completed;
    Key m_panelKey{};
    ConfigurationChannel m_channel{"", [this](const std::string& text) { return hear(text); }};
};

} // namespace

void run(std::string_view input)
{
    const auto all = steps(input);
    Story story;
    for (const char letter : all.front().substr(0, kMaxRequests))
        story.request(letter);
    for (const std::string_view step : std::span(all).subspan(1))
        story.play(step);
    story.readItems();
}

} // namespace fuzz
