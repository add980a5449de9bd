#pragma once

// oSIP's headers use these without including them.
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

#include <osip2/osip.h>
#include <osip2/osip_dialog.h>
#include <osipparser2/osip_parser.h>
#include <osipparser2/sdp_message.h>

#include "chandle.h"

#include <string>
#include <string_view>
#include <vector>

namespace sip {

inline void freeText(char* text)
{
    osip_free(text);
}

/// A text that oSIP allocated.
using OsipText = kelo::CHandle<char, freeText>;

/// oSIP leaves what is absent null.
inline std::string_view view(const char* text)
{
    return text ? text : "";
}

/// A copy for oSIP to own.
inline char* duplicate(const std::string& text)
{
    return osip_strdup(text.c_str());
}

/// What one of oSIP's `..._to_str` functions writes; empty on failure.
template <class Write, class T>
std::string written(Write write, T* value)
{
    char* text = nullptr;
    if (!value || write(value, &text) != OSIP_SUCCESS)
        return {};
    return OsipText(text).get();
}

/// The elements of a list, which keeps them.
template <class T>
std::vector<T*> elements(const osip_list_t& list)
{
    std::vector<T*> result;
    osip_list_iterator_t position;
    for (void* element = osip_list_get_first(&list, &position); element; element = osip_list_get_next(&position))
        result.push_back(static_cast<T*>(element));
    return result;
}

template <class T>
void copyElements(const osip_list_t& from, osip_list_t& to, int (*cloneElement)(const T*, T**))
{
    for (const T* element : elements<T>(from)) {
        if (T* copy = nullptr; cloneElement(element, &copy) == OSIP_SUCCESS)
            osip_list_add(&to, copy, -1);
    }
}

template <class T>
void clearElements(osip_list_t& list, void (*freeElement)(T*))
{
    for (T* element : elements<T>(list)) {
        osip_list_remove(&list, 0);
        freeElement(element);
    }
}

} // namespace sip
