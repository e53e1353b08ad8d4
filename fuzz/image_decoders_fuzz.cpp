// Arbitrary bytes through the BMP, PNG and JPEG decoders, and every decoded
// bitmap through the plane readers and the encoders.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumen/io/images/bitmap_io.hpp"
#include "lumen/io/codecs/detail/image_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumen;
    const detail::ImageCodec* codecs[] = {&detail::BmpCodec(), &detail::PngCodec(), &detail::JpegCodec()};
    for (const detail::ImageCodec* c : codecs) {
        std::optional<Bitmap> b = c->Decode(data, size);
        if (!b) continue;
        F2DTModel<uchar> IM, IR, IG, IB;
        BmpToF2UC(*b, IM, IR, IG, IB);
        V2UC VM, VR, VG, VB;
        BmpToV2UC(*b, VM, VR, VG, VB);
        int W, H;
        BmpToI(*b, W, H);
        std::vector<std::uint8_t> out;
        detail::PngCodec().Encode(*b, out);
        out.clear();
        detail::BmpCodec().Encode(*b, out);
    }
    return 0;
}
