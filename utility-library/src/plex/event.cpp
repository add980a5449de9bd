#include "plex/event.h"

#include "chandle.h"
#include "tracing.h"

#include <cxxabi.h>

#include <cstdlib>

namespace kelo::plex::detail {

std::string typeName(const std::type_info& type)
{
    const CHandle<char, std::free> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr));
    return demangled ? demangled.get() : type.name();
}

void checkDefinition(const char* complaint, const std::type_info& actual, const std::type_info& cloned)
{
    if (actual != cloned)
        TRACE(Fatal) << complaint << Trace::Value("should", typeName(actual)) << Trace::Value("is", typeName(cloned));
}

void failCast(const std::type_info& from, const std::type_info& to)
{
    TRACE(Fatal) << "wrong cast" << Trace::Value("from", typeName(from)) << Trace::Value("to", typeName(to));
    throw std::bad_cast();
}

} // namespace kelo::plex::detail
