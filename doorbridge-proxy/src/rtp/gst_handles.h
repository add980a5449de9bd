#pragma once

#include "chandle.h"

#include <gst/gst.h>

#include <string>

/// Scoped handles for GStreamer and GLib. Each owns one reference.
namespace ruv::gst {

template <class T>
using Object = kelo::CHandle<T, gst_object_unref>;

using Element = Object<GstElement>;
using Pad = Object<GstPad>;
using Bus = Object<GstBus>;
using Caps = kelo::CHandle<GstCaps, gst_caps_unref>;
using Error = kelo::CHandle<GError, g_error_free>;
using Text = kelo::CHandle<gchar, g_free>;
using MainLoop = kelo::CHandle<GMainLoop, g_main_loop_unref>;
using MainContext = kelo::CHandle<GMainContext, g_main_context_unref>;

inline void destroySource(GSource* source)
{
    g_source_destroy(source);
    g_source_unref(source);
}

/// Also detaches the source from its context.
using Source = kelo::CHandle<GSource, destroySource>;

/// Takes a newly made (floating) object over, or adds a reference to one that has an owner. Null stays null.
template <class T>
Object<T> hold(T* object)
{
    return Object<T>(object ? static_cast<T*>(gst_object_ref_sink(object)) : nullptr);
}

inline Pad staticPad(GstElement* element, const char* name)
{
    return Pad(gst_element_get_static_pad(element, name));
}

/// The name of an element, a pad or a message's source; "(NULL)" for none.
inline std::string nameOf(const void* object)
{
    const char* name = object ? GST_OBJECT_NAME(object) : nullptr;
    return name ? name : "(NULL)";
}

/// The text of an error message from a bus.
inline std::string errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    return Error(error)->message;
}

/// Links two elements, through the filter `caps` if there is one.
inline bool link(GstElement* from, GstElement* to, const char* caps = nullptr)
{
    const Caps filter(caps ? gst_caps_from_string(caps) : nullptr);
    return gst_element_link_filtered(from, to, filter.get());
}

/// False if the change failed outright; one that is still under way counts as made.
inline bool setState(GstElement* element, GstState state)
{
    return gst_element_set_state(element, state) != GST_STATE_CHANGE_FAILURE;
}

/// Does not wait for a change that is under way. A missing element is in NULL.
inline GstState currentState(GstElement* element)
{
    GstState state = GST_STATE_NULL;
    if (element)
        gst_element_get_state(element, &state, nullptr, 0);
    return state;
}

/// Holds an element's state lock or a pad's stream lock.
using Lock = kelo::CHandle<GRecMutex, g_rec_mutex_unlock>;

[[nodiscard]] inline Lock lock(GRecMutex* mutex)
{
    g_rec_mutex_lock(mutex);
    return Lock(mutex);
}

} // namespace ruv::gst
