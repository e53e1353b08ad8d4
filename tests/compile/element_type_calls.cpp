// Calls of templates that the library builds for a set of element types,
// with the element type ELEMENT. Compiled by check_compile.cmake: with a
// type outside the set each call must be refused at compile time, naming the
// set; with a type inside it the same call must compile.
#include <cstdint>
#include <string>

#include "lumen/filters/box_filter.hpp"
#include "lumen/geometry/planes.hpp"
#include "lumen/io/arrays/array_files.hpp"

using E = ELEMENT;

int main()
{
#if CALL == 1
    lumen::F2DTModel<E> I(4, 4), R;
    return lumen::BoxFilter(I, R, 1, 1) ? 0 : 1;
#elif CALL == 2
    lumen::F3DTModel<E> V;
    lumen::F2DTModel<E> P;
    return lumen::GetZPlane(V, P, 0, 2, 2, 0, 0) ? 0 : 1;
#elif CALL == 3
    lumen::F2DTModel<E> I;
    return lumen::LoadF2DT(std::string("missing"), I) ? 0 : 1;
#else
#error "CALL selects the call to compile"
#endif
}
