#pragma once

#include "encryption/irequest.h"
#include "encryption/messagebody.h"
#include "timehelper.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace ruv {

/// Called once, with the channel's mutex held, on the thread that ended the request. It may call the channel but not
/// destroy it, and its own request still counts as running. May be empty.
using RequestCompletion = std::function<void(bool success)>;

/// The panel's side of the enciphered configuration channel, from bodies to bodies; RuvEncryptionHandler carries them
/// over SIP. Requests run one at a time in the whole process, each attempt in an exchange of its own:
///
///     panel    "01" + random block under K0, the password; the block holds K1
///     gateway  "02" + block under K1, which holds K2
///     panel    "03" + request under K2
///     gateway  "03" + answer under K2, any number of times; the panel confirms an action's or a command's with "03"
///     gateway  "04"
///
/// A request whose attempt fails goes to the back of the queue while it has retries left. Any thread.
class ConfigurationChannel {
public:
    /// Sends one MESSAGE and returns the transaction id that its answer will carry. Called with the channel's mutex
    /// held; it must not call the channel.
    using Sender = std::function<int(const std::string& body)>;

    /// A MESSAGE of the gateway. All but the body is only traced.
    struct Message {
        std::string_view body; ///< empty if it has none
        const void* event = nullptr;
        int tid = 0;
        int type = 0;
    };

    ConfigurationChannel(const std::string& password, Sender send);
    /// Drops the queue without calling a completion, and waits for a timer function that has begun.
    ~ConfigurationChannel();

    /// Loads the item, which must outlive the request or the channel.
    void processRequest(IRequest* request, int parameter, RequestCompletion completion);
    void processAction(int actionType, int id, RequestCompletion completion);
    void processCommand(std::uint8_t command, const std::string& text, RequestCompletion completion);

    /// The queued requests, the running one included.
    unsigned getNrOfRunningRequests() const;
    /// For trace lines only.
    void setRegisterId(int id) { m_registerId = id; }
    /// From now on new requests are dropped: an action completes with false at once, the others never. The queued ones
    /// go on, but the running attempt no longer holds up the channel of the next session.
    void lockForDismission();
    /// The actions asked for so far get no further attempt, and complete with false when their turn comes.
    void abandonActions();

    void onMessageNew(const Message& message);
    /// A MESSAGE has been answered with success; it need not be one of this channel's.
    void onMessageAnswered(int tid);

private:
    struct PendingRequest {
        IRequest* request = nullptr; ///< null for an action or a command
        int parameter = 0;
        std::shared_ptr<CmdMessage> message; ///< an item builds it anew for every attempt
        RequestCompletion completion;
        int retriesLeft = 0;
        bool abandoned = false;
    };

    /// What the gateway has said about the running action or command.
    enum class Verdict { None, Refused, Acknowledged };

    /// One attempt at the request at the front of the queue.
    struct Exchange {
        BODY_STATE expected = BODY_STATE_KEY_STAGE_2; ///< BODY_STATE_CLOSE_CHANNEL once it has been closed in order
        AesBlockBuffer::Key key{};                    ///< of the expected stage
        bool closed = false;
        bool concluding = false; ///< its completion runs, and may call the channel
        Verdict verdict = Verdict::None;
        std::optional<int> inFlight;           ///< our MESSAGE that still awaits its SIP answer
        std::deque<std::string> waitingBodies; ///< held back behind it
    };

    bool admits(const char* operation) const;
    void enqueue(PendingRequest request);
    void startNextRequest();

    void sendKeyStage();
    void sendRequestMessage();
    void sendEncrypted(BODY_STATE state, AesBlockBuffer& buffer, const AesBlockBuffer::Key& key);
    void sendBody(std::string body);

    void onKeyStage(const ConfigMessageBody& body);
    void onPayload(const ConfigMessageBody& body);
    void onClose(const Message& message);
    void parseAnswer(const MSG_CMD_ANSWER& answer);

    void OnDone();
    void concludeAttempt();
    void repeatLater();
    void complete(bool success);

    void armTimer(std::chrono::milliseconds delay, void (ConfigurationChannel::*onElapsed)());
    void cancelTimer();
    void releaseTurn();

    const AesBlockBuffer::Key m_passwordKey;
    const Sender m_send;
    std::atomic<bool> m_bLockedForDismission = false;
    std::atomic<int> m_registerId = -1;

    mutable std::recursive_mutex m_mutex; ///< guards all below; taken before the SIP stack's lock
    std::deque<PendingRequest> m_requestQueue;
    std::optional<Exchange> m_exchange;
    kelo::TimeHelper::Handle m_timer; ///< ends the running attempt or, between attempts, starts the next
    std::uint64_t m_timerGeneration = 0;
};

} // namespace ruv
