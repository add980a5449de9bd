#pragma once

#include "encryption/cmdmessage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ruv {

/// One kind of configuration that is loaded from the gateway. An attempt to load it is `doUpdate`, any number of
/// `handleData` and, only if it succeeds, `hasChanged`. The channel makes these calls under its mutex, on whichever
/// thread drives it, and an item's callback runs within them: it should only post what it is told.
class IRequest {
public:
    virtual ~IRequest() = default;

    /// Takes one deciphered answer block; one that is not for this item is traced and dropped.
    virtual void handleData(const std::uint8_t* data, unsigned length) = 0;
    /// Ends a load, and tells whether it changed the content. A list adopts and reports its entries here.
    virtual bool hasChanged() = 0;
    virtual void resetChange() = 0;
    virtual std::string toString() = 0;
    /// Begins a load: forgets what an unfinished one has collected, and builds the request.
    virtual std::unique_ptr<MsgCmdGet> doUpdate(int parameter) = 0;
};

} // namespace ruv
