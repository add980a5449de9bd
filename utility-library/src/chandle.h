#pragma once

#include <memory>

namespace kelo {

template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* handle) const
    {
        Free(handle);
    }
};

/// Owns an object of a C library: `using Pcm = CHandle<snd_pcm_t, snd_pcm_close>;`
template <class T, auto Free>
using CHandle = std::unique_ptr<T, FreeWith<Free>>;

} // namespace kelo
