#include "sip/sipeventrule.h"

#include "sip/hexpair.h"
#include "tracing.h"

#include <tuple>

namespace ruv {

namespace {

bool isWildcard(int value)
{
    return value == SIP_RULE_ANY || value == SIP_RULE_ANY_POSITIVE;
}

bool idPasses(int wanted, int id)
{
    return wanted == SIP_RULE_ANY || (wanted == SIP_RULE_ANY_POSITIVE ? id > 0 : wanted == id);
}

bool classesPass(const SipEventRule& rule, const sip::Event& event)
{
    if (isWildcard(rule.msgClass) && isWildcard(rule.msgSub))
        return true;
    // The request beside a response is our own.
    if (!event.request || (rule.source && event.response))
        return false;

    const auto text = event.requestBody();
    if (!text) {
        TRACE(Debug) << "Could not get text message from SIP body";
        return false;
    }
    const auto msgClass = pairAt(*text, 0);
    return msgClass && (isWildcard(rule.msgClass) || msgClass == rule.msgClass) &&
           (isWildcard(rule.msgSub) || pairAt(*text, 2) == rule.msgSub);
}

} // namespace

bool SipEventRule::matches(const sip::Event& event) const
{
    return (isWildcard(type) || type == event.type) && idPasses(tid, event.tid) && idPasses(did, event.did) &&
           idPasses(rid, event.rid) && idPasses(cid, event.cid) && idPasses(sid, event.sid) &&
           idPasses(nid, event.nid) && (!source || source == event.source) && classesPass(*this, event);
}

bool SipEventRule::operator==(const SipEventRule& other) const
{
    const auto filter = [](const SipEventRule& r) {
        return std::tie(r.type, r.tid, r.did, r.rid, r.cid, r.sid, r.nid, r.msgClass, r.msgSub, r.source);
    };
    return filter(*this) == filter(other);
}

} // namespace ruv
