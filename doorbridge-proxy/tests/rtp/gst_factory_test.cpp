#include "rtp/gst_factory.h"

#include "media_rig.h"
#include "rtp/gst_handles.h"

namespace {

using ruv::GstFactory;
using ElementFactory = test::MediaRig;

TEST_F(ElementFactory, MakesNamedElementsAndNoneOfAnUnknownKind)
{
    for (const char* name : {"first", "second"}) {
        EXPECT_EQ(ruv::gst::nameOf(ruv::gst::hold(GstFactory::createElement("queue", name)).get()), name);
        EXPECT_EQ(GstFactory::createElement("unknown", name), nullptr);
    }
}

TEST_F(ElementFactory, ForwardsTheLogOnlyFromTraceLevelInfoOn)
{
    GstFactory::init(nullptr, nullptr);
    GstDebugCategory* category = nullptr;
    GST_DEBUG_CATEGORY_INIT(category, "test", 0, "");
    gst_debug_category_set_threshold(category, GST_LEVEL_TRACE);

    Trace::setLevel(Trace::Warn);
    GST_CAT_ERROR(category, "unheard");
    Trace::setLevel(Trace::Info);
    GST_CAT_DEBUG(category, "unheard");
    GST_CAT_FIXME(category, "heard");

    EXPECT_EQ(trace.count("unheard"), 0);
    EXPECT_THAT(trace.text(), testing::ContainsRegex("WARN:GSTREAMER.*function = .*, message = heard.*factory_test"));
}

} // namespace
