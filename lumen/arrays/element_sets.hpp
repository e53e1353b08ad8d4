/// @file
/// @brief Sets of element types. A template that the library builds only for some
/// element types names its set as a concept, so that a call with another type
/// is refused when it is compiled, with the set's name in the message, rather
/// than failing at link time.
#pragma once

#include <concepts>

namespace lumen {

/// True when T is one of Types.
template <class T, class... Types>
concept OneOf = (std::same_as<T, Types> || ...);

} // namespace lumen
