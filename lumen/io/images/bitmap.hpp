/// @file
/// @brief Former home of the Bitmap record, kept so that existing includes still compile.
///
/// Bitmap, PixelFormat and their helpers are declared in lumen/arrays/bitmap.hpp,
/// below the subsystems that draw into bitmaps; include that header instead.
/// This one will be removed in a later release.
#pragma once

#include "lumen/arrays/bitmap.hpp"
