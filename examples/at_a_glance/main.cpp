// Reads a 16-bit grey TIFF, maps it to 8 bits, splits it into three classes with
// the multi-class threshold search and saves the classes as an 8-bit BMP.
#include <cstdio>
#include <lumen/lumen.hpp>

int main(int argc, char** argv)
{
    if (argc != 3) { std::fprintf(stderr, "usage: at_a_glance in16.tif out.bmp\n"); return 2; }
    const lumen::V2I image = lumen::TiffToV2I(argv[1]);         // page 0, 16-bit grey
    if (image.empty()) { std::fprintf(stderr, "%s: not a 16-bit grey TIFF\n", argv[1]); return 1; }
    const lumen::V2UC grey = lumen::ToV2UC(image);               // own range onto 0 ... 255
    const lumen::VI thresholds = lumen::MVI(grey, 2);            // two thresholds: three classes
    const lumen::V2UC classes = lumen::Thr(grey, thresholds, 1); // each class at its mean level
    return lumen::V2UCToBmp(classes, argv[2]) ? 0 : 1;
}
