#pragma once

#include "sip/media_formats.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct sdp_message;

namespace ruv {

/// Who is calling, as `IBaseCall::getCallType` tells it.
enum CALLER_TYPE : int {
    CALLER_NONE = 0, ///< an outgoing call, or a caller who did not say
    CALLER_DOOR_STATION = 1,
    CALLER_FLOOR = 2,
    CALLER_INTERNAL = 3,
    CALLER_PANEL = 4, ///< a station that presents itself as this panel does
};

/// One SIP call, in either direction. Any thread may use it. Releasing a call that has not ended hangs it up.
class IBaseCall {
public:
    enum STATE : int { CREATE = 1, INVITE, RINGING, ACCEPTED, REJECTED, CLOSED, CANCELLED };

    /// Runs on the thread that changed the state (SipWorker, timehelper or the caller's), so it should only post.
    using StateCallback = std::function<void(STATE, IBaseCall*)>;
    /// Runs on SipWorker, so it should only post. It hears what the media do with the description.
    using RemoteMediaCallback = std::function<void(const MediaAgreement&)>;

    virtual ~IBaseCall() = default;

    /// True from construction until the call is rejected, closed or cancelled.
    virtual bool isActive() = 0;
    /// Ends the call locally; sends nothing.
    virtual void close() = 0;
    virtual STATE getState() = 0;
    /// Sends the final answer to an incoming call. A 2xx carries the panel's description, that of `ringing` again or
    /// its offer to an INVITE without one.
    virtual int answer(int statusCode) = 0;
    /// Sends CANCEL, BYE or a decline. The state changes later, with the far end's reaction.
    virtual int terminate() = 0;

    virtual std::string getStationName() = 0;
    virtual std::string getButtonName() = 0;
    /// -1 for none.
    virtual int getMelody() = 0;
    virtual void setMelody(int melody) = 0;
    /// 0 until an outgoing call is dialled.
    virtual int getCallId() = 0;
    /// A `CALLER_TYPE`.
    virtual int getCallType() = 0;
    /// The same as the button name.
    virtual std::string getName() = 0;
    virtual void setButtonName(const std::string& name) = 0;
    virtual bool hasCamera() = 0;
    /// The panel's index of the far end's camera; 0 for none.
    virtual int getCameraIndex() = 0;

    /// Null until known. A description never changes: a new one replaces it, and holders keep the old.
    virtual std::shared_ptr<sdp_message> getLocalSdp() = 0;
    virtual std::shared_ptr<sdp_message> getRemoteSdp() = 0;
    /// What the media send and play, as the call decided on `getRemoteSdp` when it took it; nothing without it.
    virtual std::optional<MediaAgreement> getRemoteMedia() = 0;
    /// An incoming call whose INVITE made no offer: the panel offers in its 2xx, and the ACK brings the answer.
    virtual bool offersLate() = 0;

    /// Replaces the callback and calls the new one at once with the current state.
    virtual void setStateCallback(StateCallback callback) = 0;
    /// Replaces the callback that hears each new description that the far end gives within the dialog: the offer of a
    /// re-INVITE that the call takes, or the answer in the ACK to the offer that a re-INVITE without one heard. The
    /// state does not change with it, and a held call is still the call.
    virtual void setRemoteMediaCallback(RemoteMediaCallback callback) = 0;
    /// Sends 180 with the SDP answer; nothing for an outgoing call.
    virtual void ringing() = 0;
    virtual int sendAck() = 0;
    virtual void requestKeyframe() = 0;
    /// Sends the INVITE, once. Returns the call id, or a value below 1.
    virtual int dial() = 0;

    /// Cancels the time-out until the next `setTimeout`.
    virtual void releaseReference() = 0;
    /// The call is terminated and closed after that time, at most 140 s.
    virtual void setTimeout(std::chrono::milliseconds timeout) = 0;
    /// Starts a pending time-out again.
    virtual void resetTimeout() = 0;
};

} // namespace ruv
