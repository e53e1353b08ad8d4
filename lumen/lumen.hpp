// The whole lumen toolkit.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/arrays/vector_conversions.hpp"
#include "lumen/display/colour_tables.hpp"
#include "lumen/display/colour_spaces.hpp"
#include "lumen/display/relief_shading.hpp"
#include "lumen/filters/contours.hpp"
#include "lumen/measure/coordinates.hpp"
#include "lumen/measure/histograms.hpp"
#include "lumen/measure/threshold_search.hpp"
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
