// All the outputs of TiffToFDA in one record, with sentinels in IM, II and
// VolUC so that arrays a read leaves untouched show.
#pragma once

#include <string>

#include "lumen/io/images/tiff_io.hpp"

namespace lumen_test {

struct TiffOutputs {
    lumen::F2DTModel<lumen::uchar> IM, IR, IG, IB;
    lumen::F2DTModel<int> II;
    lumen::F2DTModel<float> IF;
    lumen::F3DTModel<lumen::uchar> VolUC, VolUCR, VolUCG, VolUCB;
    lumen::F3DTModel<int> VolI;
    lumen::F3DTModel<float> VolF;
    int Type = -1;
    TiffOutputs()
    {
        IM.data[0] = 77;
        II.data[0] = 77;
        VolUC.data[0] = 77;
    }
    bool Read(const std::string& fn)
    {
        return lumen::TiffToFDA(fn, IM, IR, IG, IB, II, IF, VolUC, VolI, VolF, VolUCR, VolUCG, VolUCB, Type);
    }
};

} // namespace lumen_test
