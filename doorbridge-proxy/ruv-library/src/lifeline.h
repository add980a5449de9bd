#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>

namespace ruv {

/// Lets functions that refer to an object outlive it. They run unserialised and under no lock, so the lifeline adds
/// nothing to anybody's lock order.
class Lifeline {
public:
    /// `function` until the cut; from then on it does nothing and returns a zero.
    template <class Function>
    auto guard(Function function) const
    {
        return [state = m_state, function](auto&&... arguments) {
            using Result = std::invoke_result_t<Function, decltype(arguments)...>;
            const Visit visit(*state);
            return visit.admitted ? function(arguments...) : Result();
        };
    }

    /// Waits for the guarded functions that are running, so none of them may call it.
    void cut()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->isCut = true;
        m_state->visitEnded.wait(lock, [this] { return m_state->visits == 0; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable visitEnded;
        int visits = 0;
        bool isCut = false;
    };

    struct Visit {
        explicit Visit(State& visited) : state(visited)
        {
            const std::lock_guard lock(state.mutex);
            admitted = !state.isCut;
            ++state.visits;
        }

        ~Visit()
        {
            const std::lock_guard lock(state.mutex);
            --state.visits;
            state.visitEnded.notify_all();
        }

        State& state;
        bool admitted;
    };

    const std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ruv
