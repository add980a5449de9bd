#pragma once

#include "support/process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace test {

/// SIPp playing one scenario on the loopback interface, against an agent on port 5060.
class Sipp {
public:
    static constexpr int kPort = 5070;
    static constexpr const char* kUri = "sip:door@127.0.0.1:5070";
    static constexpr const char* kOffer = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                          "m=audio 4000 RTP/AVP 8 0 101\n";
    /// To the panel's offer of audio and video.
    static constexpr const char* kAnswer = "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\n"
                                           "m=audio 4000 RTP/AVP 8 0 101\nm=video 0 RTP/AVP 103\n";

    /// Returns once SIPp listens. The scenario is written into `folder`.
    Sipp(const std::filesystem::path& folder, const std::vector<std::string>& steps);

    /// Whether everything went as the scenario says.
    [[nodiscard]] bool succeeds() { return m_process.awaitExit() == 0; }

    // The steps. `rest` is further header lines, perhaps ending in `sdp(...)`.

    /// Awaits a request, which must match the regular expression.
    static std::string expect(const std::string& method, const std::string& pattern = ".");
    static std::string expect(int status, const std::string& pattern = ".");
    /// Awaits a request and checks its digest.
    static std::string expectAuthorized(const std::string& method, const std::string& user,
                                        const std::string& password);
    /// Answers the last request; `cseq` makes it an answer to the INVITE that this request cancels. `toTag` tells the
    /// early dialogs of a forked INVITE apart.
    static std::string reply(int status, const std::string& rest = {}, const std::string& cseq = {},
                             const std::string& toTag = "door");
    /// A request of a call that SIPp begins. Those of one transaction share their `cseq`.
    static std::string request(const std::string& method, int cseq, const std::string& rest = {},
                               const std::string& displayName = "door");
    /// A request of a call that SIPp begins, in the named transaction: an INVITE or another request begins it, and an
    /// ACK acknowledges its final response.
    static std::string requestIn(const std::string& transaction, const std::string& method, int cseq,
                                 const std::string& rest = {});
    /// Awaits a response in the named transaction, to whichever request of it, also one that did not come from SIPp.
    static std::string expectIn(const std::string& transaction, int status, const std::string& pattern = ".");
    /// A request of a call that the agent began, sent after the agent's ACK.
    static std::string requestBack(const std::string& method, int cseq, const std::string& rest = {});
    static std::string sdp(const std::string& text = kOffer);

private:
    Process m_process;
};

} // namespace test
