#pragma once

#include <string_view>
#include <tuple>

// A record lists its fields once, in `static constexpr auto layout()`. Its debug form, and its JSON form if it has
// one, follow from that list.
namespace oxa {

/// `Coding` tells a reader how the value is written, where its type does not.
template <class Record, class T, class Coding>
struct Member {
    std::string_view name;
    T Record::*field;
    std::string_view key; ///< in JSON
};

template <class Coding = void, class Record, class T>
constexpr Member<Record, T, Coding> member(std::string_view name, T Record::*field, std::string_view key = {})
{
    return {name, field, key.empty() ? name : key};
}

template <class... Members>
struct RecordLayout {
    static constexpr std::size_t kSize = sizeof...(Members);

    constexpr RecordLayout(std::string_view name, Members... members) : name(name), members(members...) {}

    template <class Visitor>
    void for_each(Visitor visit) const
    {
        std::apply([&](const Members&... each) { (visit(each), ...); }, members);
    }

    std::string_view name;
    std::tuple<Members...> members;
};

template <class T>
concept HasLayout = requires
{
    T::layout();
};

} // namespace oxa
