// The ALSA control plug-in. Levels are files, so that every process under the same PANEL_ROOT sees the same mixer.

#include "card.h"

#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <alsa/sound/tlv.h>

#include <array>
#include <memory>

namespace platform {

namespace {

struct Element {
    const char* name;
    std::string_view controlName;
};

constexpr std::array kElements = {
    Element{"Ringtone", "Ringtone Playback Volume"},
    Element{"Call", "Call Playback Volume"},
    Element{"Mic 1", "Mic 1 Capture Volume"},
};

constexpr int kMinCentibels = -5000;
constexpr unsigned kDecibelScale[] = {SNDRV_CTL_TLVT_DB_MINMAX, 2 * sizeof(unsigned),
                                      static_cast<unsigned>(kMinCentibels), 0};

int listElement(snd_ctl_ext_t*, unsigned offset, snd_ctl_elem_id_t* id)
{
    if (offset >= kElements.size())
        return -EINVAL;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, kElements[offset].controlName.data());
    return 0;
}

snd_ctl_ext_key_t findElement(snd_ctl_ext_t*, const snd_ctl_elem_id_t* id)
{
    for (snd_ctl_ext_key_t key = 0; key < kElements.size(); ++key) {
        if (kElements[key].controlName == snd_ctl_elem_id_get_name(id))
            return key;
    }
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

int getAttribute(snd_ctl_ext_t*, snd_ctl_ext_key_t, int* type, unsigned* access, unsigned* count)
{
    *type = SND_CTL_ELEM_TYPE_INTEGER;
    *access = SND_CTL_EXT_ACCESS_READWRITE | SND_CTL_EXT_ACCESS_TLV_READ;
    *count = 1;
    return 0;
}

int getRange(snd_ctl_ext_t*, snd_ctl_ext_key_t, long* min, long* max, long* step)
{
    *min = 0;
    *max = card::kMaxLevel;
    *step = 1;
    return 0;
}

int readLevel(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* level)
{
    *level = card::level(kElements[key].name);
    return 0;
}

int writeLevel(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* level)
{
    const std::string path = card::levelPath(kElements[key].name);
    const std::string partPath = path + "." + std::to_string(getpid());
    std::ofstream(partPath) << *level << '\n';
    return std::rename(partPath.c_str(), path.c_str()) == 0 ? 1 : -errno;
}

constexpr snd_ctl_ext_callback_t kCallbacks = [] {
    snd_ctl_ext_callback_t callbacks{};
    callbacks.close = [](snd_ctl_ext_t* control) { delete control; };
    callbacks.elem_count = [](snd_ctl_ext_t*) { return static_cast<int>(kElements.size()); };
    callbacks.elem_list = listElement;
    callbacks.find_elem = findElement;
    callbacks.get_attribute = getAttribute;
    callbacks.get_integer_info = getRange;
    callbacks.read_integer = readLevel;
    callbacks.write_integer = writeLevel;
    callbacks.read_event = [](snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned*) { return -EAGAIN; };
    return callbacks;
}();

} // namespace

extern "C" {

int SND_CTL_PLUGIN_ENTRY(panel)(snd_ctl_t** handle, const char* name, snd_config_t*, snd_config_t*, int mode)
{
    auto control = std::make_unique<snd_ctl_ext_t>();
    control->version = SND_CTL_EXT_VERSION;
    control->poll_fd = -1;
    control->callback = &kCallbacks;
    control->tlv.p = kDecibelScale;
    if (const int error = snd_ctl_ext_create(control.get(), name, mode); error < 0)
        return error;
    *handle = control.release()->handle;
    return 0;
}

SND_CTL_PLUGIN_SYMBOL(panel)
}

} // namespace platform
