#pragma once

#include "gateway/media.h"
#include "gateway/sip_endpoint.h"

namespace test::gateway {

/// What the gateway does when the panel calls.
enum class Pickup {
    Answers, ///< rings and answers at once
    Rings,   ///< until the test lets it answer
    Busy,
    Stalls, ///< never gets beyond 100 Trying
};

/// Where the gateway's SDP goes when it answers the panel's INVITE. Its picture starts with the SDP, its voice with the
/// 200.
enum class AnswerShape {
    SdpInRinging, ///< a 180 with SDP, and the 200 with it again
    SdpInAnswer,  ///< a 180 without SDP, and the 200 with it
    NoRinging,    ///< no 180: the 200 with SDP is all
    /// As a forking proxy passes it on: a 183 with SDP from a second contact, in a dialog of its own, which names
    /// other ports and the other G.711 law and never answers; then a 180 without SDP and the 200 with SDP.
    Forked,
    /// As a forking proxy passes it on when two phones pick up at once: a 180 without SDP and the 200 with SDP, and
    /// right behind it a 200 from a second contact, in a dialog of its own, which names other ports and the other
    /// G.711 law. That contact sends no voice; it takes an ACK and a BYE in its own dialog, and repeats its 200 until
    /// the ACK.
    ForkedBothAnswer,
    /// As a forking proxy passes it on when the second phone picks up just after the panel has hung up: a 180 without
    /// SDP and the 200 with SDP if it answers, and only once the panel's BYE or CANCEL has come, the second contact's
    /// 200 as in `ForkedBothAnswer`.
    ForkedAnswerAfterHangUp,
    /// A 180 without SDP, and a 200 whose SDP answers in G.729 alone, which the panel's offer does not name. No voice.
    ForeignAnswer,
};

/// Where the gateway's SDP goes when it calls the panel.
enum class OfferShape {
    InInvite, ///< the INVITE offers, and the panel answers
    /// A "delayed offer": an INVITE without SDP, to which the panel offers in its 200 and the ACK answers. The voice
    /// and the picture go to the panel's offer.
    AnswerInAck,
    NoAnswer, ///< an INVITE without SDP, and an ACK without it too
    /// An INVITE without SDP, and an ACK that answers in G.729 alone, which the panel's offer does not name.
    ForeignAnswerInAck,
};

/// How far a call has come, whoever placed it.
struct CallProgress {
    enum End {
        None,
        PanelHungUp,
        PanelCancelled,
        PanelRefused,
        GatewayEnded, ///< by a BYE, a CANCEL or a refusal
        Lost,         ///< in a restart, or for want of any response
    };

    SipMessage invite;
    bool rang = false;           ///< a 180 has passed
    bool answered = false;       ///< a 200 has passed
    bool acknowledged = false;   ///< so has its ACK
    int finalStatus = 0;         ///< of the INVITE
    SipMessage reinviteResponse; ///< the final one to the latest re-INVITE; status 0 until it comes
    std::string panelSdp;        ///< the latest
    std::string answerSdp;       ///< the body of the panel's 2xx to our INVITE
    End end = None;
    bool forkAcknowledged = false; ///< the second contact that answers has had its ACK
    bool forkHungUp = false;       ///< and the panel's BYE
};

/// The gateway's end of one call. The picture starts with the ringing, or with the gateway's SDP if the panel called;
/// the voice with the answer.
class Dialog {
public:
    /// No clip: no camera. `forked` listens for the second contact of the forked answer shapes, and sends nothing.
    Dialog(SipEndpoint& sip, std::unique_ptr<Media> media, std::optional<Clip> clip,
           std::unique_ptr<Media> forked = {});

    /// `offer` replaces the INVITE's body and its type, whatever `shape` says of them, unless it has neither; otherwise
    /// an offer in the INVITE describes the media as `offering` has it. Its header lines are added either way.
    void place(const Addressing& addressing, OfferShape shape = OfferShape::InInvite,
               const std::optional<Content>& offer = {}, Offering offering = {});
    void take(const SipMessage& invite, Pickup pickup, AnswerShape shape);
    /// Any later request with this call's id.
    void handleRequest(const SipMessage& request);

    void answer();
    void hangUp();
    /// `offer` replaces the body and its type; without one the same media are offered again. An empty offer is none:
    /// the ACK then answers the panel's offer with `answer`, or without one with the same media.
    void reinvite(const std::optional<Content>& offer = {}, const std::optional<Content>& answer = {});
    void showVideo(Clip clip);
    void forget() { end(CallProgress::Lost); }

    const CallProgress& progress() const { return m_progress; }
    Media& media() { return *m_media; }
    /// Null without a second contact.
    Media* forkedMedia() { return m_forked.get(); }
    void closeMedia();

private:
    bool answersFromSecondContact() const;
    void answerFromSecondContact();
    /// False unless the request is of the second contact's dialog.
    bool handleSecondContactRequest(const SipMessage& request);
    void handleInviteResponse(const SipMessage& response);
    void acknowledge(const SipMessage& response, const Content& content = {});
    /// What the ACK of the panel's 200 carries.
    Content lateAnswer() const;
    void takeSdp(const SipMessage& message);
    void startPicture();
    void respondToInvite(int status, const Content& content = {});
    void sendCancel();
    void sendBye();
    void end(CallProgress::End how);
    Content contact(bool withSdp, Offering offering = {}) const;
    Content secondContact() const;

    SipEndpoint& m_sip;
    std::unique_ptr<Media> m_media;
    std::optional<Clip> m_clip;
    std::unique_ptr<Media> m_forked;
    CallProgress m_progress;
    Addressing m_addressing;
    OfferShape m_offerShape = OfferShape::InInvite;
    std::string m_tag = uniqueToken();
    std::string m_forkedTag = uniqueToken();
    int m_sequence = 0;
    AnswerShape m_answerShape = AnswerShape::SdpInRinging;
    bool m_mayCancel = false;
    bool m_showsPicture = false;
};

/// A test's view of a call; it must not outlive the gateway. Every `await` throws when its patience is over.
class Call {
public:
    Call(EventLoop& loop, Dialog& dialog) : m_loop(&loop), m_dialog(&dialog) {}

    void awaitRinging(std::chrono::milliseconds patience = kPatience) const;
    /// The panel's 200 or, if the panel called, its ACK.
    void awaitAnswered(std::chrono::milliseconds patience = kPatience) const;
    void awaitBye(std::chrono::milliseconds patience = kPatience) const;
    void awaitCancel(std::chrono::milliseconds patience = kPatience) const;
    /// The panel's BYE to the second contact that answers.
    void awaitForkHungUp(std::chrono::milliseconds patience = kPatience) const;
    /// The failure status with which the INVITE ends, such as 603, or 487 after `hangUp`.
    int awaitRefusal(std::chrono::milliseconds patience = kPatience) const;

    /// Picks up a call of the panel's that `Pickup::Rings`.
    void answer() const;
    /// BYE, CANCEL or 603, as the call's state demands.
    void hangUp() const;
    /// Offers the same media again and returns the panel's final status.
    int reinvite(std::chrono::milliseconds patience = kPatience) const;
    /// With `offer` as the body and its type, and without an offer if both are empty; returns the panel's final
    /// response.
    SipMessage reinvite(const Content& offer, std::chrono::milliseconds patience = kPatience) const;
    /// Without an offer, and with `answer` as the body and its type of the ACK to the panel's offer; returns the
    /// panel's final response.
    SipMessage reinviteWithoutOffer(const Content& answer, std::chrono::milliseconds patience = kPatience) const;
    /// The gateway's media as it would offer them now.
    std::string sdp(Offering offering = {}) const;

    /// Whether a tone arrives from now on, within `patience`.
    [[nodiscard]] bool hearsMicrophone(std::chrono::milliseconds patience = kPatience) const;
    /// Whether the packets cease, within `patience`. The gateway listens beyond the call's end.
    [[nodiscard]] bool microphoneFallsSilent(std::chrono::milliseconds patience = kPatience) const;
    Microphone microphone() const;
    /// How many packets arrived at the audio port after `from` and before `to`, by the kernel's clock.
    int packetsBetween(Clock::time_point from, Clock::time_point to) const;
    /// What the second contact of `AnswerShape::Forked` has heard; throws for a call without one.
    Microphone forkedMicrophone() const;
    /// How many packets reached the second contact after this call's own ports had heard their `from`th and up to
    /// their `to`th, counted from 1; waits for the `to`th. Counting by the own packets tells "nothing more" without a
    /// clock.
    int forkedPacketsBetween(int from, int to, std::chrono::milliseconds patience = kPatience) const;

    void showVideo(Clip clip) const;
    void pauseVideo(bool paused) const;

    CallProgress progress() const;

private:
    SipMessage awaitReinviteResponse(std::chrono::milliseconds patience) const;
    void awaitEnd(const char* what, CallProgress::End how, std::chrono::milliseconds patience) const;
    Media& forkedMedia() const;

    EventLoop* m_loop;
    Dialog* m_dialog;
};

} // namespace test::gateway
