#pragma once

#include <gst/gst.h>

#include <initializer_list>

namespace ruv {

/// The process-wide GStreamer services.
class GstFactory {
public:
    GstFactory() = delete;

    /// For a media child: initialises GStreamer and sends its log to the trace.
    static void init(int* argc, char*** argv);

    /// The last GStreamer call of a process.
    static void deinit();

    /// A new element with a floating reference (see `gst::hold`); null if there is no such factory. Any thread.
    static GstElement* createElement(const char* factoryName, const char* elementName);

    /// Loads the plug-ins of these factories, once, so that no child forked later has to. Starts no thread.
    static void preload(std::initializer_list<const char*> factoryNames);

private:
    static void logFunction(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                            gint line, GObject* object, GstDebugMessage* message, gpointer userData);
};

} // namespace ruv
