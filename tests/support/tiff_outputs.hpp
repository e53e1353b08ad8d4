// The outputs of TiffToFDA gathered in one record.
#pragma once

#include <string>

#include "lumen/io/images/tiff_io.hpp"

namespace lumen_test {

struct TiffOutputs {
    lumen::F2DTModel<unsigned char> IM, IR, IG, IB;
    lumen::F2DTModel<int> II;
    lumen::F2DTModel<float> IF;
    lumen::F3DTModel<unsigned char> VolUC, VolUCR, VolUCG, VolUCB;
    lumen::F3DTModel<int> VolI;
    lumen::F3DTModel<float> VolF;
    int Type = -1;

    bool Read(const std::string& fn)
    {
        return lumen::TiffToFDA(fn, IM, IR, IG, IB, II, IF, VolUC, VolI, VolF, VolUCR, VolUCG, VolUCB, Type);
    }
};

} // namespace lumen_test
