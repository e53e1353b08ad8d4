// The whole lumen toolkit.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/geometry/scaling.hpp"
#include "lumen/geometry/planes.hpp"
