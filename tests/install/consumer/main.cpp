// A program outside the lumen tree, built against an installed lumen: reads a
// PNG and a TIFF, writes them back, reads the copies and compares, and reads
// a number from XML through the pugixml types of the public headers.
// Arguments: colour PNG, grey 8-bit TIFF, folder for the copies.
#include <lumen/lumen.hpp>

#include <cstdio>
#include <string>

namespace {

bool Same(const lumen::F2DTModel<lumen::uchar>& a, const lumen::F2DTModel<lumen::uchar>& b)
{
    if (a.W != b.W || a.H != b.H || a.W <= 0 || a.H <= 0) return false;
    for (int i = 0; i < a.W * a.H; ++i)
        if (a.data[i] != b.data[i]) return false;
    return true;
}

int Fail(const char* what)
{
    std::printf("consumer: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return Fail("usage: app colour.png grey.tif out-dir");
    const std::string png = argv[1], tif = argv[2], dir = argv[3];
    using lumen::F2DTModel;
    using lumen::uchar;

    F2DTModel<uchar> M, R, G, B;
    bool rgb = false;
    if (!lumen::BitmapToF2UC(png, M, R, G, B, rgb) || !rgb) return Fail("cannot read the PNG");
    if (!lumen::F2UCToPng(R, G, B, dir + "/copy.png")) return Fail("cannot write the PNG");
    F2DTModel<uchar> M2, R2, G2, B2;
    if (!lumen::BitmapToF2UC(dir + "/copy.png", M2, R2, G2, B2, rgb)) return Fail("cannot read the PNG copy");
    if (!Same(R, R2) || !Same(G, G2) || !Same(B, B2)) return Fail("the PNG copy differs");

    F2DTModel<uchar> IM, IR, IG, IB;
    F2DTModel<int> II;
    F2DTModel<float> IF;
    lumen::F3DTModel<uchar> VolUC, VolUCR, VolUCG, VolUCB;
    lumen::F3DTModel<int> VolI;
    lumen::F3DTModel<float> VolF;
    int type = 0;
    if (!lumen::TiffToFDA(tif, IM, IR, IG, IB, II, IF, VolUC, VolI, VolF, VolUCR, VolUCG, VolUCB, type))
        return Fail("cannot read the TIFF");
    if (!lumen::F2UCToTif(IM, dir + "/copy.tif")) return Fail("cannot write the TIFF");
    const F2DTModel<uchar> first = IM;
    if (!lumen::TiffToFDA(dir + "/copy.tif", IM, IR, IG, IB, II, IF, VolUC, VolI, VolF, VolUCR, VolUCG, VolUCB, type))
        return Fail("cannot read the TIFF copy");
    if (!Same(first, IM)) return Fail("the TIFF copy differs");

    pugi::xml_document doc;
    doc.load_string("<p><n Value=\" 42 \"/></p>");
    const int n = lumen::GetIntFromTagAttribute(doc, "n", "Value");
    if (n != 42) return Fail("wrong number from XML");

    std::printf("%dx%d png, %dx%d tif, %d\n", R.W, R.H, first.W, first.H, n);
    return 0;
}
