#pragma once

#include "plex/basestate.h"

#include <type_traits>

/// Turns a function that takes only what it needs into an action or guard. See `StateMachine::action`.
namespace kelo::plex::detail {

/// A concrete event must match exactly; a payload base that several events share takes any of them.
template <class Parameter>
const auto& eventAs(const Event& event)
{
    using Wanted = std::remove_cvref_t<Parameter>;
    if constexpr (std::is_abstract_v<Wanted>)
        return dynamic_cast<const Wanted&>(event);
    else
        return eventCast<Wanted>(event);
}

template <class Result, class Returned, class... Parameters>
std::function<Result(const Event&, const State&, const State&)> adapt(std::function<Returned(Parameters...)> function)
{
    return [function = std::move(function)]([[maybe_unused]] const Event& event, [[maybe_unused]] const State& from,
                                            [[maybe_unused]] const State& to) {
        if constexpr (sizeof...(Parameters) == 3)
            return static_cast<Result>(function(event, from, to));
        else
            return static_cast<Result>(function(eventAs<Parameters>(event)...));
    };
}

template <class Result, class Machine, class Function>
auto bind(Machine*, Function function)
{
    return adapt<Result>(std::function(std::move(function)));
}

template <class Result, class Machine, class Returned, class M, class... Parameters>
auto bind(Machine* machine, Returned (M::*member)(Parameters...))
{
    return adapt<Result>(std::function(
        [self = static_cast<M*>(machine), member](Parameters... arguments) { return (self->*member)(arguments...); }));
}

template <class Result, class Machine, class Returned, class M, class... Parameters>
auto bind(Machine* machine, Returned (M::*member)(Parameters...) const)
{
    return adapt<Result>(std::function(
        [self = static_cast<M*>(machine), member](Parameters... arguments) { return (self->*member)(arguments...); }));
}

} // namespace kelo::plex::detail
