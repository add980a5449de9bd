#include "demomode/demo_factory.h"
#include "dispatcher.h"
#include "doorbridge.h"
#include "doorbridgefactory.h"
#include "rtp/gst_factory.h"
#include "settings.h"
#include "signals.h"
#include "traceconfig.h"

#include <cstdlib>
#include <iostream>
#include <optional>

namespace {

constexpr int kUsageError = 2;

/// Null, after a message, for an unknown mode.
std::unique_ptr<ruv::IDoorbridgeFactory> chooseFactory()
{
    const char* setting = std::getenv("DOORBRIDGE_MODE");
    const std::string_view mode = setting ? setting : "demo";
    if (mode == "demo")
        return std::make_unique<ruv::RuvDemoFactory>();
    if (mode == "gateway")
        return std::make_unique<ruv::DoorbridgeFactory>();
    std::cerr << "doorbridge: DOORBRIDGE_MODE must be \"demo\" or \"gateway\", not \"" << mode << "\"\n";
    return nullptr;
}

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
    const auto factory = chooseFactory();
    if (!factory)
        return kUsageError;

    ruv::installSignalHandlers();
    gst_init(nullptr, nullptr);
    Trace::init(ruv::APP_NAME);
    ruv::setFactory(factory.get());

    kelo::Dispatcher dispatcher;
    run(dispatcher);
    ruv::GstFactory::deinit();
    return 0;
}
