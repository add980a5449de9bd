#include "rtp/bus_loop.h"

#include "tracing.h"

namespace ruv::gst {

namespace {

gboolean callHandler(GstBus*, GstMessage* message, gpointer handler)
{
    (*static_cast<BusLoop::Handler*>(handler))(message);
    return G_SOURCE_CONTINUE;
}

gboolean quitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

BusLoop::BusLoop(GstElement* pipeline, Handler handler)
    : m_handler(std::move(handler)), m_context(g_main_context_new()), m_loop(g_main_loop_new(m_context.get(), false)),
      m_watch(gst_bus_create_watch(Bus(gst_element_get_bus(pipeline)).get()))
{
    g_source_set_callback(m_watch.get(), G_SOURCE_FUNC(callHandler), &m_handler, nullptr);
    g_source_attach(m_watch.get(), m_context.get());
}

void BusLoop::run()
{
    g_main_loop_run(m_loop.get());
}

// A loop forgets a quit that comes before it runs, so the request waits in the context.
void BusLoop::quit()
{
    GSource* request = g_idle_source_new();
    g_source_set_priority(request, G_PRIORITY_HIGH);
    g_source_set_callback(request, quitLoop, m_loop.get(), nullptr);
    g_source_attach(request, m_context.get());
    g_source_unref(request);
}

Source BusLoop::addTimeout(std::chrono::milliseconds delay, std::function<void()> function)
{
    using Function = std::function<void()>;
    const auto call = [](gpointer data) -> gboolean {
        (*static_cast<Function*>(data))();
        return G_SOURCE_REMOVE;
    };
    const auto release = [](gpointer data) { delete static_cast<Function*>(data); };

    Source timeout(g_timeout_source_new(delay.count()));
    g_source_set_callback(timeout.get(), call, new Function(std::move(function)), release);
    g_source_attach(timeout.get(), m_context.get());
    return timeout;
}

bool postBusMessage(GstElement* element, int id)
{
    if (!element)
        return false;
    GstStructure* content = gst_structure_new("BusMessage", "id", G_TYPE_INT, id, nullptr);
    return gst_element_post_message(element, gst_message_new_application(nullptr, content));
}

int readBusMessage(GstMessage* message)
{
    const GstStructure* content = gst_message_get_structure(message);
    int id = 0;
    gst_structure_get_int(content, "id", &id);
    TRACE(Info) << nameOf(GST_MESSAGE_SRC(message)) << gst_structure_get_name(content) << Trace::Value("event", id);
    return id;
}

} // namespace ruv::gst
