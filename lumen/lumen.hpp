// The whole lumen toolkit.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/io/bitmap.hpp"
#include "lumen/io/bitmap_io.hpp"
#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/arrays/vector_conversions.hpp"
#include "lumen/io/tiff_io.hpp"
