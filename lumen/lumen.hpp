// The whole lumen toolkit.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/params/number_text.hpp"
#include "lumen/params/xml_params.hpp"
#include "lumen/io/curve_files.hpp"
#include "lumen/io/instrument_readers.hpp"
