// A GStreamer plug-in with software elements under the names of the panel's decoder, converter and video output.

#include "screen.h"

#include <gst/base/gstbasesink.h>

namespace platform {

namespace {

using Pad = kelo::CHandle<GstPad, gst_object_unref>;

void describe(GstElementClass* type, const char* name, const char* kind)
{
    gst_element_class_set_static_metadata(type, name, kind, "Stands in for the panel's hardware", "Door panel team");
}

/// Makes a bin act as the chain of elements in `description`.
void fill(GstBin* bin, const char* description)
{
    GstElement* chain = gst_parse_bin_from_description(description, true, nullptr);
    if (!chain)
        return;
    gst_bin_add(bin, chain);
    for (const char* name : {"sink", "src"}) {
        if (const Pad pad(gst_element_get_static_pad(chain, name)); pad)
            gst_element_add_pad(GST_ELEMENT(bin), gst_ghost_pad_new(name, pad.get()));
    }
}

using PanelDecoder = GstBin;
using PanelDecoderClass = GstBinClass;
G_DEFINE_TYPE(PanelDecoder, decoder, GST_TYPE_BIN)

void decoder_class_init(PanelDecoderClass* type)
{
    describe(GST_ELEMENT_CLASS(type), "Panel H.264 decoder", "Codec/Decoder/Video");
}

// More threads would each hold a frame back. The hardware labels all its pictures with this colorimetry.
void decoder_init(PanelDecoder* self)
{
    fill(self, "avdec_h264 max-threads=1 ! capssetter caps=\"video/x-raw,colorimetry=(string)2:4:7:1\"");
}

using PanelConverter = GstBin;
using PanelConverterClass = GstBinClass;
G_DEFINE_TYPE(PanelConverter, converter, GST_TYPE_BIN)

void converter_class_init(PanelConverterClass* type)
{
    describe(GST_ELEMENT_CLASS(type), "Panel video converter", "Filter/Converter/Video");
}

void converter_init(PanelConverter* self)
{
    fill(self, "videoconvert");
}

struct PanelSink {
    GstBaseSink base;
    char* device;
    int ioMode;
    Screen* screen; ///< owned; there from READY upwards, as long as the real device would be open
};
using PanelSinkClass = GstBaseSinkClass;
G_DEFINE_TYPE(PanelSink, sink, GST_TYPE_BASE_SINK)

enum SinkProperty { kDevice = 1, kIoMode };

PanelSink& asSink(void* object)
{
    return *static_cast<PanelSink*>(object);
}

void setSinkProperty(GObject* object, guint id, const GValue* value, GParamSpec*)
{
    if (id == kDevice)
        g_free(std::exchange(asSink(object).device, g_value_dup_string(value)));
    else
        asSink(object).ioMode = g_value_get_int(value);
}

void getSinkProperty(GObject* object, guint id, GValue* value, GParamSpec*)
{
    if (id == kDevice)
        g_value_set_string(value, asSink(object).device);
    else
        g_value_set_int(value, asSink(object).ioMode);
}

void finalizeSink(GObject* object)
{
    g_free(asSink(object).device);
    G_OBJECT_CLASS(sink_parent_class)->finalize(object);
}

gboolean startSink(GstBaseSink* base)
{
    PanelSink& self = asSink(base);
    if (self.device)
        self.screen = new Screen(self.device);
    return self.screen != nullptr;
}

gboolean stopSink(GstBaseSink* base)
{
    delete std::exchange(asSink(base).screen, nullptr);
    return true;
}

GstFlowReturn render(GstBaseSink* base, GstBuffer* buffer)
{
    const kelo::CHandle<GstCaps, gst_caps_unref> caps(gst_pad_get_current_caps(GST_BASE_SINK_PAD(base)));
    if (!caps)
        return GST_FLOW_NOT_NEGOTIATED;
    const kelo::CHandle<GstSample, gst_sample_unref> frame(gst_sample_new(buffer, caps.get(), nullptr, nullptr));
    asSink(base).screen->show(frame.get());
    return GST_FLOW_OK;
}

void sink_class_init(PanelSinkClass* type)
{
    GObjectClass* object = G_OBJECT_CLASS(type);
    object->set_property = setSinkProperty;
    object->get_property = getSinkProperty;
    object->finalize = finalizeSink;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT);
    g_object_class_install_property(object, kDevice,
                                    g_param_spec_string("device", "Device", "Device file", "/dev/video1", flags));
    g_object_class_install_property(object, kIoMode,
                                    g_param_spec_int("io-mode", "IO mode", "Has no effect", 0, 5, 0, flags));

    static GstStaticPadTemplate pad =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(type), &pad);
    describe(GST_ELEMENT_CLASS(type), "Panel video output", "Sink/Video");

    type->start = startSink;
    type->stop = stopSink;
    type->render = render;
}

void sink_init(PanelSink*) {}

gboolean registerElements(GstPlugin* plugin)
{
    return gst_element_register(plugin, "v4l2slh264dec", GST_RANK_NONE, decoder_get_type()) &&
           gst_element_register(plugin, "etnaconvert", GST_RANK_NONE, converter_get_type()) &&
           gst_element_register(plugin, "v4l2sink", GST_RANK_NONE, sink_get_type());
}

} // namespace

} // namespace platform

#define PACKAGE "panel"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, panelvideo, "Stand-ins for the panel's video hardware",
                  platform::registerElements, "1.0.0", GST_LICENSE_UNKNOWN, PACKAGE, PACKAGE)
