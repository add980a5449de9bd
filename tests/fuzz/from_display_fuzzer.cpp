// The input is the display name of a From header.

#include "from_parser.h"
#include "fuzz.h"
#include "ibasecall.h"

void fuzz::run(std::string_view input)
{
    const ruv::CallerInfo before{9, 9, true, 9, "old", "old"};
    ruv::CallerInfo info = before;
    if (ruv::parseFrom(std::string(input), info))
        require(info.callType >= ruv::CALLER_DOOR_STATION && info.callType <= ruv::CALLER_PANEL, "a known kind calls");
    else
        require(info == before, "a bad display changes nothing");
}
