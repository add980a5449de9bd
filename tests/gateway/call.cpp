#include "gateway/call.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace test::gateway {

using namespace std::chrono_literals;

namespace {

/// Many times the distance between two audio packets.
constexpr auto kSilence = 500ms;

std::string secondContactUri()
{
    return fmt::format("sip:second-contact@{}:{}", kGatewayAddress, kSipPort);
}

} // namespace

Dialog::Dialog(SipEndpoint& sip, std::unique_ptr<Media> media, std::optional<Clip> clip, std::unique_ptr<Media> forked)
    : m_sip(sip), m_media(std::move(media)), m_clip(clip), m_forked(std::move(forked))
{
}

void Dialog::place(const Addressing& addressing, OfferShape shape, const std::optional<Content>& offer,
                   Offering offering)
{
    m_addressing = addressing;
    m_offerShape = shape;
    Content content = contact(shape == OfferShape::InInvite, offering);
    if (offer) {
        content.headers += offer->headers;
        if (!offer->type.empty() || !offer->body.empty()) {
            content.type = offer->type;
            content.body = offer->body;
        }
    }
    const std::string text = requestText("INVITE", m_addressing, ++m_sequence, content);
    m_progress.invite = SipMessage::parse(text).value();
    m_progress.invite.time = Clock::now();
    m_sip.request(text, [this](const SipMessage& response) { handleInviteResponse(response); });
}

void Dialog::take(const SipMessage& invite, Pickup pickup, AnswerShape shape)
{
    m_progress.invite = invite;
    m_answerShape = shape;
    m_addressing = {invite.contactUri, invite.to + ";tag=" + m_tag, invite.from, invite.callId};
    takeSdp(invite);
    respondToInvite(100);
    if (pickup == Pickup::Stalls)
        return;
    if (pickup == Pickup::Busy) {
        respondToInvite(486);
        return end(CallProgress::GatewayEnded);
    }

    if (shape == AnswerShape::Forked)
        m_sip.respond(invite, 183, secondContact(), m_forkedTag);
    if (shape != AnswerShape::NoRinging) {
        const bool hasSdp = shape == AnswerShape::SdpInRinging;
        respondToInvite(180, contact(hasSdp));
        m_progress.rang = true;
        if (hasSdp)
            startPicture();
    }
    if (pickup == Pickup::Answers)
        answer();
}

void Dialog::handleRequest(const SipMessage& request)
{
    if (handleSecondContactRequest(request))
        return;
    if (request.method == "ACK") {
        m_progress.acknowledged = m_progress.answered;
    } else if (m_progress.end == CallProgress::Lost) {
        m_sip.respond(request, 481);
    } else if (request.method == "BYE" && m_progress.invite.fromPanel && request.toTag != m_tag) {
        // Of a dialog that never came about, such as the second contact's.
        m_sip.respond(request, 481);
    } else if (request.method == "BYE" || request.method == "CANCEL") {
        m_sip.respond(request, 200, {}, m_tag);
        const bool wasPending = m_progress.invite.fromPanel && m_progress.finalStatus == 0;
        if (wasPending)
            respondToInvite(487);
        if (m_answerShape == AnswerShape::ForkedAnswerAfterHangUp && (request.method == "BYE" || wasPending))
            answerFromSecondContact();
        if (request.method == "BYE")
            end(CallProgress::PanelHungUp);
        else if (wasPending)
            end(CallProgress::PanelCancelled);
    } else {
        m_sip.respond(request, 501);
    }
}

void Dialog::answer()
{
    if (!m_progress.invite.fromPanel || m_progress.finalStatus != 0 || m_progress.end != CallProgress::None)
        return;
    const bool isForeign = m_answerShape == AnswerShape::ForeignAnswer;
    respondToInvite(200, contact(true, {.g729Alone = isForeign}));
    if (m_answerShape == AnswerShape::ForkedBothAnswer)
        answerFromSecondContact();
    m_progress.answered = true;
    if (!m_showsPicture)
        startPicture();
    if (!isForeign)
        m_media->startVoice();
}

void Dialog::hangUp()
{
    if (m_progress.end != CallProgress::None)
        return;
    end(CallProgress::GatewayEnded);
    if (m_progress.answered)
        sendBye();
    else if (m_progress.invite.fromPanel)
        respondToInvite(603);
    else if (m_mayCancel)
        sendCancel();
}

void Dialog::reinvite(const std::optional<Content>& offer, const std::optional<Content>& answer)
{
    m_progress.reinviteResponse = {};
    Content content = contact(true);
    if (offer) {
        content.type = offer->type;
        content.body = offer->body;
    }
    const bool offersNothing = content.type.empty() && content.body.empty();
    const auto ackContent = [this, offersNothing, answer] {
        if (!offersNothing)
            return Content{};
        return answer ? *answer : Content{.type = "application/sdp", .body = m_media->sdp()};
    };
    const auto onResponse = [this, ackContent](const SipMessage& response) {
        if (response.status / 100 == 2)
            acknowledge(response, ackContent());
        if (response.status >= 200 && response.sequence == m_sequence)
            m_progress.reinviteResponse = response;
    };
    m_sip.request(requestText("INVITE", m_addressing, ++m_sequence, content), onResponse);
}

void Dialog::closeMedia()
{
    m_media->close();
    if (m_forked)
        m_forked->close();
}

void Dialog::showVideo(Clip clip)
{
    m_clip = clip;
    if (m_showsPicture)
        m_media->showVideo(clip);
}

bool Dialog::answersFromSecondContact() const
{
    return m_answerShape == AnswerShape::ForkedBothAnswer || m_answerShape == AnswerShape::ForkedAnswerAfterHangUp;
}

void Dialog::answerFromSecondContact()
{
    m_sip.respond(m_progress.invite, 200, secondContact(), m_forkedTag);
}

bool Dialog::handleSecondContactRequest(const SipMessage& request)
{
    if (!answersFromSecondContact() || request.toTag != m_forkedTag)
        return false;
    // The proxy passes on what is meant for the second contact only if it names that contact.
    const bool reachesIt = request.uri == secondContactUri();
    if (request.method == "ACK") {
        m_progress.forkAcknowledged = m_progress.forkAcknowledged || reachesIt;
    } else if (request.method == "BYE" && reachesIt) {
        m_sip.respond(request, 200);
        m_progress.forkHungUp = true;
    } else {
        m_sip.respond(request, 481);
    }
    return true;
}

void Dialog::handleInviteResponse(const SipMessage& response)
{
    const bool isGivenUp = m_progress.end == CallProgress::GatewayEnded;
    if (response.status < 200) {
        if (!std::exchange(m_mayCancel, true) && isGivenUp)
            sendCancel();
        takeSdp(response);
        if (response.status == 180 && !std::exchange(m_progress.rang, true))
            startPicture();
        return;
    }

    m_progress.finalStatus = response.status;
    if (response.status >= 300)
        return end(response.fromPanel ? CallProgress::PanelRefused : CallProgress::Lost);

    m_addressing.to = response.to;
    m_addressing.uri = response.contactUri;
    if (response.fromPanel)
        m_progress.answerSdp = response.body;
    acknowledge(response, lateAnswer());
    m_progress.acknowledged = true;
    // The answer may have crossed the CANCEL.
    if (!std::exchange(m_progress.answered, true) && isGivenUp)
        sendBye();
    m_media->startVoice();
}

void Dialog::acknowledge(const SipMessage& response, const Content& content)
{
    takeSdp(response);
    m_sip.send(requestText("ACK", m_addressing, response.sequence, content, response.branch + "-ack"));
}

Content Dialog::lateAnswer() const
{
    if (m_offerShape == OfferShape::AnswerInAck)
        return {.type = "application/sdp", .body = m_media->sdp()};
    if (m_offerShape == OfferShape::ForeignAnswerInAck)
        return {.type = "application/sdp", .body = m_media->sdp({.g729Alone = true})};
    return {};
}

void Dialog::takeSdp(const SipMessage& message)
{
    if (const auto peers = MediaPeers::parse(message.body)) {
        m_progress.panelSdp = message.body;
        m_media->setPeers(*peers);
    }
}

void Dialog::startPicture()
{
    m_showsPicture = true;
    if (m_clip)
        m_media->showVideo(*m_clip);
}

void Dialog::respondToInvite(int status, const Content& content)
{
    if (status >= 200)
        m_progress.finalStatus = status;
    m_sip.respond(m_progress.invite, status, content, m_tag);
}

void Dialog::sendCancel()
{
    m_sip.request(requestText("CANCEL", m_addressing, m_progress.invite.sequence, {}, m_progress.invite.branch));
}

void Dialog::sendBye()
{
    m_sip.request(requestText("BYE", m_addressing, ++m_sequence, contact(false)));
}

void Dialog::end(CallProgress::End how)
{
    if (m_progress.end == CallProgress::None)
        m_progress.end = how;
    m_media->stop();
}

Content Dialog::contact(bool withSdp, Offering offering) const
{
    const std::string header = fmt::format("Contact: <sip:gateway@{}:{}>\r\n", kGatewayAddress, kSipPort);
    return withSdp ? Content{header, "application/sdp", m_media->sdp(offering)} : Content{header};
}

Content Dialog::secondContact() const
{
    if (!m_forked)
        throw std::logic_error("simulated gateway: a forked call without a second contact");
    return {fmt::format("Contact: <{}>\r\n", secondContactUri()), "application/sdp", m_forked->sdp()};
}

void Call::awaitRinging(std::chrono::milliseconds patience) const
{
    const auto rang = [this] { return m_dialog->progress().rang; };
    m_loop->await("the call to ring", rang, patience);
}

void Call::awaitAnswered(std::chrono::milliseconds patience) const
{
    const auto acknowledged = [this] { return m_dialog->progress().acknowledged; };
    m_loop->await("the call to be answered", acknowledged, patience);
}

void Call::awaitBye(std::chrono::milliseconds patience) const
{
    awaitEnd("the panel's BYE", CallProgress::PanelHungUp, patience);
}

void Call::awaitCancel(std::chrono::milliseconds patience) const
{
    awaitEnd("the panel's CANCEL", CallProgress::PanelCancelled, patience);
}

void Call::awaitForkHungUp(std::chrono::milliseconds patience) const
{
    const auto hungUp = [this] { return m_dialog->progress().forkHungUp; };
    m_loop->await("the panel's BYE to the second contact", hungUp, patience);
}

int Call::awaitRefusal(std::chrono::milliseconds patience) const
{
    const auto refused = [this] { return m_dialog->progress().finalStatus >= 300; };
    m_loop->await("the call to be refused", refused, patience);
    return progress().finalStatus;
}

void Call::answer() const
{
    m_loop->locked([this] { m_dialog->answer(); });
}

void Call::hangUp() const
{
    m_loop->locked([this] { m_dialog->hangUp(); });
}

int Call::reinvite(std::chrono::milliseconds patience) const
{
    m_loop->locked([this] { m_dialog->reinvite(); });
    return awaitReinviteResponse(patience).status;
}

SipMessage Call::reinvite(const Content& offer, std::chrono::milliseconds patience) const
{
    m_loop->locked([&] { m_dialog->reinvite(offer); });
    return awaitReinviteResponse(patience);
}

SipMessage Call::reinviteWithoutOffer(const Content& answer, std::chrono::milliseconds patience) const
{
    m_loop->locked([&] { m_dialog->reinvite(Content{}, answer); });
    return awaitReinviteResponse(patience);
}

std::string Call::sdp(Offering offering) const
{
    return m_loop->locked([&] { return m_dialog->media().sdp(offering); });
}

bool Call::hearsMicrophone(std::chrono::milliseconds patience) const
{
    const auto hearsTone = [this, start = Clock::now()] {
        const Microphone heard = m_dialog->media().microphone();
        return heard.latest > start && heard.hz > 0;
    };
    return m_loop->waitFor(hearsTone, patience);
}

bool Call::microphoneFallsSilent(std::chrono::milliseconds patience) const
{
    return eventually([this] { return Clock::now() > microphone().latest + kSilence; }, patience);
}

Microphone Call::microphone() const
{
    return m_loop->locked([this] { return m_dialog->media().microphone(); });
}

int Call::packetsBetween(Clock::time_point from, Clock::time_point to) const
{
    return m_loop->locked([&] {
        const auto between = [&](Clock::time_point time) { return time > from && time < to; };
        return static_cast<int>(std::ranges::count_if(m_dialog->media().arrivals(), between));
    });
}

Microphone Call::forkedMicrophone() const
{
    return m_loop->locked([this] { return forkedMedia().microphone(); });
}

int Call::forkedPacketsBetween(int from, int to, std::chrono::milliseconds patience) const
{
    const auto heard = [&] { return std::cmp_greater_equal(m_dialog->media().arrivals().size(), to); };
    m_loop->await(fmt::format("packet number {} of the microphone", to), heard, patience);
    return m_loop->locked([&] {
        const auto& own = m_dialog->media().arrivals();
        const auto between = [&](Clock::time_point time) { return time > own.at(from - 1) && time <= own.at(to - 1); };
        return static_cast<int>(std::ranges::count_if(forkedMedia().arrivals(), between));
    });
}

void Call::showVideo(Clip clip) const
{
    m_loop->locked([&] { m_dialog->showVideo(clip); });
}

void Call::pauseVideo(bool paused) const
{
    m_loop->locked([&] { m_dialog->media().pauseVideo(paused); });
}

CallProgress Call::progress() const
{
    return m_loop->locked([this] { return m_dialog->progress(); });
}

Media& Call::forkedMedia() const
{
    if (Media* forked = m_dialog->forkedMedia())
        return *forked;
    throw std::logic_error("simulated gateway: the call has no second contact");
}

SipMessage Call::awaitReinviteResponse(std::chrono::milliseconds patience) const
{
    const auto answered = [this] { return m_dialog->progress().reinviteResponse.status != 0; };
    m_loop->await("an answer to the re-INVITE", answered, patience);
    return progress().reinviteResponse;
}

void Call::awaitEnd(const char* what, CallProgress::End how, std::chrono::milliseconds patience) const
{
    const auto ended = [&] { return m_dialog->progress().end == how; };
    m_loop->await(what, ended, patience);
}

} // namespace test::gateway
