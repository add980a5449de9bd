#include "rtp/gst_factory.h"

#include "rtp/gst_handles.h"
#include "tracing.h"

#include <pthread.h>

#include <map>
#include <mutex>
#include <string>

namespace ruv {

namespace {

std::mutex factoryMutex;

/// One reference each, or null for an unknown name. Only `deinit` releases them: at exit GStreamer may be gone.
std::map<std::string, GstElementFactory*> factories;

/// A child must not inherit the mutex from a thread that it does not have. Creating an element may write trace lines,
/// so this is registered after the trace's own handlers, which makes it the first to lock.
void holdMutexAcrossFork()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto unlock = [] { factoryMutex.unlock(); };
        pthread_atfork([] { factoryMutex.lock(); }, unlock, unlock);
    });
}

bool isCached(const char* factoryName)
{
    const std::lock_guard lock(factoryMutex);
    return factories.contains(factoryName);
}

Trace::Level traceLevel(GstDebugLevel level)
{
    switch (level) {
    case GST_LEVEL_NONE:
    case GST_LEVEL_ERROR:
        return Trace::Error;
    case GST_LEVEL_WARNING:
    case GST_LEVEL_FIXME:
        return Trace::Warn;
    case GST_LEVEL_INFO:
        return Trace::Info;
    case GST_LEVEL_DEBUG:
        return Trace::Debug;
    default:
        return Trace::Verbose;
    }
}

} // namespace

void GstFactory::init(int* argc, char*** argv)
{
    gst_init(argc, argv);
    gst_debug_set_colored(false);
    gst_debug_remove_log_function(nullptr);
    gst_debug_add_log_function(&logFunction, nullptr, nullptr);
}

void GstFactory::deinit()
{
    const std::lock_guard lock(factoryMutex);
    for (const auto& [name, factory] : factories) {
        if (factory)
            gst_object_unref(factory);
    }
    factories.clear();
    gst_deinit();
}

GstElement* GstFactory::createElement(const char* factoryName, const char* elementName)
{
    holdMutexAcrossFork();
    const std::lock_guard lock(factoryMutex);
    const auto [entry, isNew] = factories.try_emplace(factoryName);
    if (isNew)
        entry->second = gst_element_factory_find(factoryName);
    return entry->second ? gst_element_factory_create(entry->second, elementName) : nullptr;
}

void GstFactory::preload(std::initializer_list<const char*> factoryNames)
{
    for (const char* name : factoryNames) {
        if (gst_is_initialized() && !isCached(name))
            gst::hold(createElement(name, name));
    }
}

void GstFactory::logFunction(GstDebugCategory*, GstDebugLevel level, const gchar* file, const gchar* function,
                             gint line, GObject*, GstDebugMessage* message, gpointer)
{
    if (Trace::getLevel() <= Trace::Warn || Trace::getLevel() < traceLevel(level))
        return;

    Trace::Emitter{} & TraceLine(traceLevel(level), file, line, Trace::kGStreamer.tag)
                           << Trace::Value("function", function)
                           << Trace::Value("message", gst_debug_message_get(message));
}

} // namespace ruv
