// The input is the body of an INVITE, or of the answer to one.

#include "fuzz.h"
#include "remote_sdp.h"

void fuzz::run(std::string_view input)
{
    if (const auto answer = useRemoteSdp(sip::parseSdp(std::string(input))))
        sip::parseSdp(*answer);
}
