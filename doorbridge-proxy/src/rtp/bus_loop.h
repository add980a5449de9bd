#pragma once

#include "rtp/gst_handles.h"

#include <chrono>
#include <functional>

namespace ruv::gst {

/// A main loop that hands a pipeline's messages to a handler, on the thread that runs it. Its context is its own: no
/// other loop can run the handler, and a forked child shares nothing with its parent's loops.
class BusLoop {
public:
    using Handler = std::function<void(GstMessage*)>;

    BusLoop(GstElement* pipeline, Handler handler);
    BusLoop(const BusLoop&) = delete;
    BusLoop& operator=(const BusLoop&) = delete;

    void run();

    /// Ends `run`, also one that has not begun yet. Any thread.
    void quit();

    /// Runs `function` once on the loop's thread, unless the result is dropped before. Any thread.
    [[nodiscard]] Source addTimeout(std::chrono::milliseconds delay, std::function<void()> function);

private:
    Handler m_handler;
    MainContext m_context;
    MainLoop m_loop;
    Source m_watch;
};

/// Posts the application message "BusMessage" with the field "id" on `element`. False if it has no bus.
bool postBusMessage(GstElement* element, int id);

/// The "id" of an application message, or 0; the message is traced.
int readBusMessage(GstMessage* message);

} // namespace ruv::gst
