// Built as C++20: the range's iterator is an input iterator, and claims
// nothing it is not.
#include "vintrel_readline.hpp"

#include <iterator>
#include <ranges>

using iterator = vintrel::lines_view::iterator;

static_assert(std::input_iterator<iterator>);
static_assert(std::sentinel_for<vintrel::lines_view::sentinel, iterator>);
static_assert(std::ranges::input_range<vintrel::lines_view &>);
static_assert(!std::forward_iterator<iterator>);
static_assert(!std::equality_comparable<iterator>);

template <class I>
concept has_category = requires { typename std::iterator_traits<I>::iterator_category; };
static_assert(!has_category<iterator>);
