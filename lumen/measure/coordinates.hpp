/// @file
/// @brief Coordinate lists of masks, re-centring of coordinate lists, and a position
/// list with constant-time insertion and removal.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ---------------------------------------------------------------- coordinates of a mask

/// @{
/// @brief Coordinate lists of the non-zero pixels of a mask, and optionally the map from pixel to list entry.
///
/// The mask is scanned in storage order (z outermost, then y, then x). The k-th
/// non-zero pixel gets C = k and its coordinates become entry k of the lists;
/// zero pixels get C = -1. The map is resized to the mask's size, the lists to
/// the number of non-zero pixels (0 for an empty mask). A 2-D point list has
/// z = 0. All return true.
bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py);
bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py);
bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<Pt<int>>& p);
bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<Pt<int>>& p);
bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py,
                      FDTModel<int>& pz);
bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz);
bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<Pt<int>>& p);
bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<Pt<int>>& p);
/// @}

// ---------------------------------------------------------------- re-centring

/// @{
/// @brief Re-centres coordinate lists.
///
/// Subtracts the centre from every entry, in place (32-bit wrap-around). The
/// list forms return false and change nothing unless all lists have the same
/// length.
bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, int cx, int cy);
bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz, int cx, int cy, int cz);
bool CorrectFromCenter(FDTModel<Pt<int>>& P, Pt<int> Pc);
/// @}

// ---------------------------------------------------------------- position list

/// @{
/// @brief A list of pixel positions with constant-time insertion and removal.
///
/// tab holds linear pixel indices in its first tabrealsize entries (its width
/// is the capacity); the index map I gives, for each listed pixel, its slot.
/// tab2, when given, carries one value per slot and moves with tab.
///
/// AddPosition appends pos: refused (false, nothing changed) when tabrealsize
/// is negative, the list is full, or pos is not a pixel index of I. A position
/// added twice is listed twice.
///
/// DeletePosition removes _pos by moving the last entry into its slot (the
/// order of the list is not kept); I[_pos] keeps its old slot number. Refused
/// when tabrealsize exceeds the capacity, _pos is not a pixel index of I, its
/// slot is not in use, or the last entry is not a pixel index of I.
///
/// Both run in constant time.
bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int pos);
bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int pos);
bool AddPosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int pos,
                 int valtab2);
bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int _pos);
bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int _pos);
bool DeletePosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int _pos);
/// @}

} // namespace lumen
