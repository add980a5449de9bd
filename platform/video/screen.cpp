#include "screen.h"

#include "panelpath.h"

#include <fcntl.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <sys/file.h>

#include <filesystem>

namespace platform {

namespace {

using namespace std::chrono_literals;

constexpr auto kSaveInterval = 250ms;
constexpr GstClockTime kEncodingTimeout = 10 * GST_SECOND;

// A pipeline of its own, so that a closed or slow window cannot disturb the call.
constexpr const char* kWindow =
    "appsrc name=frames format=time max-buffers=2 leaky-type=downstream ! videoconvert ! videoscale "
    "! autovideosink sync=false";

std::string fileOf(const std::string& device, const char* extension)
{
    return kelo::panelPath("/" + std::filesystem::path(device).filename().string() + extension);
}

bool hasDesktop()
{
    return g_getenv("DISPLAY") || g_getenv("WAYLAND_DISPLAY");
}

} // namespace

Screen::Screen(const std::string& device)
    : m_picturePath(fileOf(device, ".jpg")),
      m_lock(open(fileOf(device, ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644))
{
    flock(m_lock.get(), LOCK_SH);
}

Screen::~Screen()
{
    if (m_window)
        gst_element_set_state(m_window.get(), GST_STATE_NULL);
    // Closing is not enough while a forked child shares the descriptor.
    flock(m_lock.get(), LOCK_UN);
}

void Screen::show(GstSample* frame)
{
    if (const auto now = std::chrono::steady_clock::now(); now >= m_nextSave) {
        m_nextSave = now + kSaveInterval;
        save(frame);
    }
    if (hasDesktop())
        showInWindow(frame);
}

void Screen::save(GstSample* frame)
{
    const kelo::CHandle<GstCaps, gst_caps_unref> jpeg(gst_caps_new_empty_simple("image/jpeg"));
    const kelo::CHandle<GstSample, gst_sample_unref> picture(
        gst_video_convert_sample(frame, jpeg.get(), kEncodingTimeout, nullptr));
    if (!picture)
        return;

    GstBuffer* buffer = gst_sample_get_buffer(picture.get());
    std::string bytes(gst_buffer_get_size(buffer), '\0');
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());

    // Replaced by hand: GLib's own atomic write waits for the disk.
    const std::string partPath = m_picturePath + ".part";
    if (g_file_set_contents_full(partPath.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                 G_FILE_SET_CONTENTS_NONE, 0644, nullptr))
        std::rename(partPath.c_str(), m_picturePath.c_str());
}

void Screen::showInWindow(GstSample* frame)
{
    if (!m_window) {
        m_window.reset(gst_parse_launch(kWindow, nullptr));
        if (!m_window)
            return;
        m_windowSource.reset(gst_bin_get_by_name(GST_BIN(m_window.get()), "frames"));
        gst_element_set_state(m_window.get(), GST_STATE_PLAYING);
    }
    if (m_windowSource)
        gst_app_src_push_sample(GST_APP_SRC(m_windowSource.get()), frame);
}

} // namespace platform
