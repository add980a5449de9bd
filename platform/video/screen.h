#pragma once

#include "chandle.h"
#include "uniquefd.h"

#include <gst/gst.h>

#include <chrono>
#include <string>

namespace platform {

/// An open video output device. For /dev/video90 it keeps the newest frame in `$PANEL_ROOT/video90.jpg` and holds a
/// shared lock on `$PANEL_ROOT/video90.lock`; on a desktop it also shows a window. One thread at a time.
class Screen {
public:
    explicit Screen(const std::string& device);
    ~Screen();

    void show(GstSample* frame);

private:
    void save(GstSample* frame);
    void showInWindow(GstSample* frame);

    std::string m_picturePath;
    kelo::UniqueFd m_lock;
    std::chrono::steady_clock::time_point m_nextSave;
    kelo::CHandle<GstElement, gst_object_unref> m_window;
    kelo::CHandle<GstElement, gst_object_unref> m_windowSource;
};

} // namespace platform
