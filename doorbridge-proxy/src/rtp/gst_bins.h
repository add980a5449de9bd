#pragma once

#include "rtp/gst_handles.h"
#include "tracing.h"

/// What the bins of the call pipeline have in common.
namespace ruv::gst {

/// As `link`, but a failure is traced. A missing element is one.
inline bool linkOrComplain(GstElement* from, GstElement* to, const char* caps = nullptr)
{
    if (from && to && link(from, to, caps))
        return true;
    TRACE(Error) << "Failed to link '" << nameOf(from) << "' to '" << nameOf(to) << "'";
    return false;
}

inline bool linkPads(GstPad* source, GstPad* sink)
{
    return source && sink && gst_pad_link(source, sink) == GST_PAD_LINK_OK;
}

/// Shows the pad `padName` of `element` on its bin, as `ghostName`.
inline void exposePad(GstElement* bin, const char* ghostName, GstElement* element, const char* padName)
{
    gst_element_add_pad(bin, gst_ghost_pad_new(ghostName, staticPad(element, padName).get()));
}

/// Drops whatever the stream that feeds `bin` still brings. A packet that met a stopped or missing bin would end the
/// UDP source, and with it the stream that takes over.
inline void discardFeed(GstElement* bin, const char* ghostName)
{
    const Pad entry = staticPad(bin, ghostName);
    const Pad feed(gst_pad_get_peer(entry.get()));
    if (!feed)
        return;
    const auto drop = [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; };
    gst_pad_add_probe(feed.get(), GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM, drop, nullptr, nullptr);
}

} // namespace ruv::gst
