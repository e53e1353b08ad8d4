/// @file
/// @brief Colour look-up tables: a record of three 8-bit tables spread over a window of input levels, the ramps that fill them, and the glow ramp as byte vectors.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

/// Ramp codes taken by cLUT::DefineLUT and recorded in cLUT::LUTType.
enum cLUTRamp : int {
    LUTGrey = 0,
    LUTGreyInv = 1,
    LUTGlow = 2,
    LUTGlowInv = 3,
    LUTJet = 4,
    LUTJetInv = 5,
    LUTCyclic = 6,
};

/// A colour table: entry i of R, G and B is the colour of table index i. The
/// owner sets Min, Max and NbColors, then calls DefineLUT. Entry 64 is always
/// the grey Convert(64), so the display background stays grey under any ramp.
struct cLUT {
    FDTModel<uchar> R;    ///< red (first plane) entries
    FDTModel<uchar> G;    ///< green (second plane) entries
    FDTModel<uchar> B;    ///< blue (third plane) entries
    int Min = 0;          ///< input level mapped to the first entry
    int Max = 255;        ///< input level mapped to the last entry
    int NbColors = 256;   ///< number of entries N of each table
    int LUTType = 0;      ///< ramp last built by DefineLUT

    /// Table index of input level x: the window [Min, Max] spread over 0 … N-1.
    /// @param x input level
    /// @return 0 below Min, N-1 above Max, else (x - Min) * (N-1) / (Max - Min) truncated; 0 when Max == Min
    int Convert(int x) const;

    /// Resizes the tables to NbColors entries and fills them with ramp `type`
    /// (0 … 6; any other code leaves every entry but 64 at 0). Always true.
    /// @param type ramp code, one of cLUTRamp; recorded in LUTType
    /// @return true
    bool DefineLUT(int type);

    /// Replaces every pixel of each plane by its entry of the matching table.
    /// False, planes untouched, when the planes differ in size, when the table
    /// is the identity grey ramp, or when a table is too short to be indexed by
    /// 8-bit levels.
    /// @param IR red plane, recoloured in place through R
    /// @param IG green plane, recoloured in place through G
    /// @param IB blue plane, recoloured in place through B
    /// @return false, planes untouched, in the cases above; true otherwise
    bool Application(F2DTModel<uchar>& IR, F2DTModel<uchar>& IG, F2DTModel<uchar>& IB) const;

    /// @{
    /// Ramp colours for index `ind` (0 … 255). The reversed forms read NbColors.
    /// The cyclic ramp writes nothing for an index above 256.
    /// @param ind table index, 0 … 255 (LUTMatlabJetInv and LUT3DGlow look up NbColors - 1 - ind)
    /// @param icr red of the entry (output)
    /// @param icg green of the entry (output)
    /// @param icb blue of the entry (output)
    /// @return true
    bool LUTMatlabJet(int ind, uchar& icr, uchar& icg, uchar& icb) const;
    bool LUTMatlabJetInv(int ind, uchar& icr, uchar& icg, uchar& icb) const;
    bool LUT3DGlowInv(int ind, uchar& icr, uchar& icg, uchar& icb) const;
    bool LUT3DGlow(int ind, uchar& icr, uchar& icg, uchar& icb) const;
    bool LUTCyclique(int ind, uchar& icr, uchar& icg, uchar& icb) const;
    /// @}
};

/// The glow ramp as three 256-entry vectors (red held at 225 up to entry 149, then rising to 255).
/// @param R red entries, replaced by 256 values
/// @param G green entries, replaced by 256 values
/// @param B blue entries, replaced by 256 values
void CreateLUTGlow(VUC& R, VUC& G, VUC& B);
/// The CreateLUTGlow tables in reverse order: entry i is glow entry 255 - i.
/// @param R red entries, replaced by 256 values
/// @param G green entries, replaced by 256 values
/// @param B blue entries, replaced by 256 values
void CreateLUTInvGlow(VUC& R, VUC& G, VUC& B);

} // namespace lumen
