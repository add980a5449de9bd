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

} // namespace ruv::gst
