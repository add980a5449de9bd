#pragma once

#include "from_parser.h"
#include "ibasecall.h"
#include "sip/sdp.h"
#include "sip/sdp_versions.h"
#include "sip/sipbaseeventhandler.h"
#include "timehelper.h"

#include <atomic>
#include <map>
#include <mutex>

namespace ruv {

/// A SIP call, which turns the events of its call id into states. An event or a time-out that is being handled keeps
/// the call alive, so it may be released on any thread at any time.
class BaseCall : public SipBaseEventHandler, public IBaseCall, public std::enable_shared_from_this<BaseCall> {
public:
    /// What the call needs of its creator. Each may be empty, and runs with no lock of the call held.
    struct Hooks {
        std::function<void()> keyframeCallback;
        std::function<void()> onClosed;
        std::function<int(int)> cameraIndexMapper;
    };

    /// Sends nothing before `dial`. `cameraId` is the gateway's, 0 for none.
    static std::shared_ptr<BaseCall> outgoing(std::string user, std::string from, std::string to, int cameraId,
                                              Hooks hooks);
    /// On SipWorker, while the INVITE is being delivered. `caller` is `callerOf` the INVITE, and `offer` its offer,
    /// which the answers of the call take. `user` names the panel in the offer that an INVITE or re-INVITE without a
    /// body hears, as in the panel's own calls.
    static std::shared_ptr<BaseCall> incoming(const sip::Event& invite, const CallerInfo& caller,
                                              RemoteDescription offer, std::string user, Hooks hooks);
    /// Who calls, as the display name of the INVITE's From header says.
    static CallerInfo callerOf(const sip::Event& invite);

    ~BaseCall() override;

    bool isActive() override { return m_state <= ACCEPTED; }
    void close() override { finish(CLOSED); }
    STATE getState() override { return m_state; }
    int answer(int statusCode) override;
    int terminate() override;
    std::string getStationName() override { return callerInfo().stationName; }
    std::string getButtonName() override { return callerInfo().buttonName; }
    int getMelody() override { return callerInfo().melody; }
    void setMelody(int melody) override;
    int getCallId() override { return m_callId; }
    int getCallType() override { return callerInfo().callType; }
    std::string getName() override { return getButtonName(); }
    void setButtonName(const std::string& name) override;
    bool hasCamera() override { return callerInfo().hasCamera; }
    int getCameraIndex() override;
    sip::Sdp getLocalSdp() override;
    sip::Sdp getRemoteSdp() override;
    std::optional<MediaAgreement> getRemoteMedia() override;
    bool offersLate() override { return m_offersLate; }
    void setStateCallback(StateCallback callback) override;
    void setRemoteMediaCallback(RemoteMediaCallback callback) override;
    void ringing() override;
    int sendAck() override;
    void requestKeyframe() override;
    int dial() override;
    void releaseReference() override;
    void setTimeout(std::chrono::milliseconds timeout) override;
    void resetTimeout() override;

private:
    BaseCall(bool outgoing, std::string user, std::string from, std::string to, Hooks hooks);

    void follow(int callId);
    void onCallEvent(const sip::Event& event);
    void onInvite(const sip::Event& event);
    void onReinvite(const sip::Event& event);
    void onAck(const sip::Event& event);
    /// Our offer has gone out, or is to go out, in a 2xx to an INVITE or a re-INVITE without one, and the ACK has yet
    /// to answer it.
    bool awaitsAnswerInAck();
    RemoteDescription answerInAck(const sip::Event& ack);
    RemoteDescription answerTo(sip::Sdp answer);
    void hangUpOnForeignAnswer();
    void onFailure();
    void endWith(const char* reason, STATE state);

    /// False, with nothing changed, once the call has ended.
    bool setState(STATE newState);
    void finish(STATE finalState);
    void armTimeout();
    void addSdpAnswer(osip_message& response);
    void addSdpOffer(osip_message& response);
    void stampSdp(osip_message& message);
    static void stampSdp(osip_message& message, SdpVersions& versions);
    SdpVersions sdpVersions();
    /// Our description in a 2xx that has gone, and the versions counted with it.
    void keepLocalSdp(SdpVersions versions, sip::Sdp sent);
    bool repeatSentSdp(osip_message& response);
    void keepSentSdp(const osip_message& response);
    bool keepAnswerSdp(const sip::Event& event);
    void keepSdp(sip::Sdp& kept, const osip_message* message);
    /// Whether what it takes differs from what the one before took.
    bool keepRemoteSdp(const RemoteDescription& remote);
    void tellRemoteMedia(const RemoteDescription& remote);
    RemoteDescription remote();
    CallerInfo callerInfo();

    const bool m_outgoing;
    const std::string m_user; ///< whom our offer names
    const std::string m_from;
    const std::string m_to;
    const Hooks m_hooks;
    /// The panel's address in every description of the dialog, as the SIP handler knew it when the call began.
    const std::string m_localIp;
    /// The INVITE's, which the 180 and the 2xx answer. Set before the call is shared.
    RemoteDescription m_offer;

    std::atomic<int> m_callId = 0;
    std::atomic<int> m_transmitId = 0;
    std::atomic<int> m_dialogId = 0;
    std::atomic<bool> m_terminateRequested = false;
    /// The INVITE came without a body: our offer goes out with the 2xx, and the ACK brings the answer.
    std::atomic<bool> m_offersLate = false;
    /// So did the latest re-INVITE, which has not had its ACK yet.
    std::atomic<bool> m_reoffered = false;

    /// Held while the state changes and is told, so that the callback hears the states in order.
    std::recursive_mutex m_stateMutex;
    std::atomic<STATE> m_state = CREATE;
    StateCallback m_stateCallback;

    std::mutex m_mutex; ///< guards all below; never held while the SIP handler is called
    CallerInfo m_callerInfo;
    RemoteMediaCallback m_remoteMediaCallback;
    /// What the media engine plays, and the session that a later offer keeps. Only a description that lets the call
    /// talk.
    RemoteDescription m_remote;
    /// Of an outgoing call: the first description of each early dialog, by the far end's tag, whatever it takes.
    std::map<std::string, RemoteDescription> m_earlySdps;
    sip::Sdp m_localSdp;
    /// Our description as it first went out, the answer to the caller's offer or our own offer, which every later
    /// response to the INVITE repeats.
    std::string m_sentSdp;
    SdpVersions m_versions;
    std::chrono::milliseconds m_timeout{};
    kelo::TimeHelper::Handle m_timeoutHandle;
};

} // namespace ruv
