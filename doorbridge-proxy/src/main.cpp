#include "demomode/demo_factory.h"
#include "dispatcher.h"
#include "doorbridge.h"
#include "rtp/gst_factory.h"
#include "settings.h"
#include "signals.h"
#include "traceconfig.h"

#include <optional>

namespace {

void run(kelo::Dispatcher& dispatcher)
{
    // Declared first, so that signals are inert again before its teardown begins.
    std::optional<Doorbridge> doorbridge;
    const ruv::StopOnSignal stopOnSignal(dispatcher);
    doorbridge.emplace(dispatcher);
    dispatcher.run();
}

} // namespace

int main()
{
    ruv::installSignalHandlers();
    gst_init(nullptr, nullptr);
    Trace::init(ruv::APP_NAME);

    ruv::RuvDemoFactory factory;
    ruv::setFactory(&factory);

    kelo::Dispatcher dispatcher;
    run(dispatcher);
    ruv::GstFactory::deinit();
    return 0;
}
