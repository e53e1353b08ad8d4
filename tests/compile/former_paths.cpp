// Calls written against the headers as they were before declarations moved
// between subsystems: each name is reached through its former header only.
#include "lumen/filters/smoothing.hpp"
#include "lumen/geometry/composition.hpp"
#include "lumen/io/images/bitmap.hpp"
#include "lumen/io/images/bitmap_io.hpp"

namespace {

[[maybe_unused]] bool UsesFormerPaths(lumen::F2DTModel<lumen::uchar>& I)
{
    // io/images/bitmap.hpp: the Bitmap record.
    lumen::Bitmap b(4, 3, lumen::PixelFormat::Bgr24);
    const bool sized = lumen::StrideFor(b.Width, b.Format) == b.Stride && lumen::GrayPalette256().size() == 256;
    // io/images/bitmap_io.hpp: the in-memory conversions beside the file forms.
    lumen::Bitmap c = lumen::F2UCToBmp(I, I, I);
    lumen::BmpToF2UC(c, I);
    lumen::BitmapSource page = lumen::F2UCToBmp(I);
    // The headers that stay keep the declarations that did not move.
    lumen::F2DTModel<lumen::uchar> R;
    return sized && lumen::Mix(I, I, R, 50) && lumen::ItMeanVarFilter(I, R, 2, 1) && page.Width >= 0 &&
           lumen::F2UCToPng(I, I, I, "former_paths.png");
}

} // namespace
