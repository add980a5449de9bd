#include "encryption/internalcall.h"

#include "encryption/stationtext.h"

#include <fmt/core.h>

namespace ruv {

namespace {

constexpr ListFormat kFormat{
    .listId = 0x04,
    .check = {.itemCode = 0x02, .idName = "foundInternalCall", .idTooSmall = "InternalCall id is to small"},
    .onUpdate = "Do update, clear InternalCall list",
};

constexpr const char* kDefaultPrefix = "1";

} // namespace

InternalCall::InternalCall(Callback onNewInternalCall)
    : ListItem(kFormat), m_onNewInternalCall(std::move(onNewInternalCall))
{
    TRACE(Debug) << "Create InternalCall object";
}

std::string InternalCall::toString()
{
    std::string text;
    for (const auto& [id, call] : confirmed())
        text += fmt::format("{},{},{},{};", id, call.prefix, call.name, call.address);
    return text;
}

void InternalCall::collect(const Answer& answer, List& pending)
{
    TRACE(Debug) << Trace::Value("foundInternalCall", answer.Id) << Trace::Value("s_Answer.Text", answer.Text);
    if (const auto text = StationText::parse(answer.Text)) {
        pending.try_emplace(
            answer.Id, InternalCallData{text->prefix.value_or(kDefaultPrefix), text->name, text->address, text->flag});
    }
}

void InternalCall::report(List list)
{
    if (m_onNewInternalCall) {
        for (const auto& [id, call] : list)
            m_onNewInternalCall(id, call);
    }
}

} // namespace ruv
