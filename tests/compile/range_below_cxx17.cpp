// Built as C++14, the header stops with one error of its own.
#include <vintrel_readline.hpp>
