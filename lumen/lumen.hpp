/// @file
/// @brief The whole lumen toolkit: includes every public header, grouped by subsystem.
#pragma once

// Thread control.
#include "lumen/core/memory.hpp"
#include "lumen/core/threads.hpp"

// Typed arrays: element types, array records, nested vectors, conversions, 8-bit mapping, bitmaps and their planes.
#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/element_sets.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/conversions.hpp"
#include "lumen/arrays/display_mapping.hpp"
#include "lumen/arrays/vector_conversions.hpp"
#include "lumen/arrays/bitmap.hpp"
#include "lumen/arrays/bitmap_planes.hpp"

// Parameter files, file helpers and number text.
#include "lumen/params/number_text.hpp"
#include "lumen/params/xml_params.hpp"

// Files and image interop.
#include "lumen/io/arrays/array_files.hpp"
#include "lumen/io/arrays/raw_volumes.hpp"
#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/io/images/tiff_io.hpp"
#include "lumen/io/images/image_files.hpp"
#include "lumen/io/save_signals.hpp"
#include "lumen/io/text/curve_files.hpp"
#include "lumen/io/text/instrument_readers.hpp"

// Denoising.
#include "lumen/denoise/bm3d.hpp"
#include "lumen/denoise/bm3d_volume.hpp"
#include "lumen/denoise/noise.hpp"
#include "lumen/denoise/sample_range.hpp"
#include "lumen/denoise/noise_estimation.hpp"
#include "lumen/denoise/variance_stabilization.hpp"

// Filters.
#include "lumen/filters/box_filter.hpp"
#include "lumen/filters/box_morphology.hpp"
#include "lumen/filters/contours.hpp"
#include "lumen/filters/rank_morphology.hpp"
#include "lumen/filters/smoothing.hpp"

// Measurement.
#include "lumen/measure/histograms.hpp"
#include "lumen/measure/thresholds.hpp"
#include "lumen/measure/dynamics.hpp"
#include "lumen/measure/threshold_search.hpp"
#include "lumen/measure/coordinates.hpp"
#include "lumen/measure/digital_lines.hpp"
#include "lumen/measure/signals.hpp"

// Geometry.
#include "lumen/geometry/scaling.hpp"
#include "lumen/geometry/planes.hpp"
#include "lumen/geometry/composition.hpp"
#include "lumen/geometry/blurs.hpp"

// Colour and display.
#include "lumen/display/colour_tables.hpp"
#include "lumen/display/rendering.hpp"
#include "lumen/display/colour_spaces.hpp"
#include "lumen/display/relief_shading.hpp"
#include "lumen/display/text_drawing.hpp"
#include "lumen/display/labels.hpp"

// Former paths of moved declarations, kept for one release; each includes the new home.
#include "lumen/io/images/bitmap.hpp"

/// @namespace lumen
/// @brief The lumen toolkit: typed arrays and free functions over them, from files to display buffers.
///
/// Every operation is a free function (or a member of an array record or of
/// cLUT) called synchronously; arrays belong to the caller, inputs and outputs
/// alike, and no operation keeps a reference to one after it returns.

/// @namespace lumen::numtext
/// @brief Numbers as text: parsing and formatting in a given or the current number format.
