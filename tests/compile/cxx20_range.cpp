// Built as C++20: the ranges' iterators are input iterators, and claim
// nothing they are not.
#include "vintrel_readline.hpp"

#include <iterator>
#include <ranges>

template <class I>
concept has_category = requires { typename std::iterator_traits<I>::iterator_category; };

// A failed check stops the compile inside the body; the returned true only lets a static_assert
// instantiate it for each view.
template <class View>
constexpr bool is_input_range_and_no_more()
{
    using iterator = typename View::iterator;
    static_assert(std::input_iterator<iterator>);
    static_assert(std::sentinel_for<typename View::sentinel, iterator>);
    static_assert(std::ranges::input_range<View &>);
    static_assert(!std::forward_iterator<iterator>);
    static_assert(!std::equality_comparable<iterator>);
    // A C++17 input iterator needs ==, which this one lacks, so code that dispatches on the old
    // category must find none.
    static_assert(!has_category<iterator>);
    return true;
}

static_assert(is_input_range_and_no_more<vintrel::lines_view>());
static_assert(is_input_range_and_no_more<vintrel::reader>());
