#pragma once

#include <memory>

/// The sound card's mixer. One thread at a time, its channels included.
class IAlsaControl {
public:
    /// The volume of one mixer element. Without an element it does nothing and reads 0. It may be destroyed after its
    /// control, but not used.
    class IAlsaChannel {
    public:
        virtual ~IAlsaChannel() = default;

        virtual bool isValid() const = 0;
        virtual bool isInvalid() const = 0;

        /// 0 is the element's minimum and 1 its maximum. The level is not clamped.
        virtual void setVolume(float level) = 0;
        virtual void setVolumeDb(float decibels) = 0;

        /// In the element's own units, not a level.
        virtual float getVolume() = 0;
        virtual float getVolumeDb() = 0;
    };

    virtual ~IAlsaControl() = default;

    /// The capture or playback side of a simple mixer element. Never null, even if the card has no such element.
    virtual std::unique_ptr<IAlsaChannel> getChannel(const char* name, bool capture, unsigned index) = 0;
};
