/// @file
/// @brief Coordinate lists of masks, re-centring, a position list with constant-time insertion and removal, digital lines in 2-D and 3-D, the order and median of a 1-D array, a sliding-window minimum and the alignment of two 8-bit signals.
#pragma once

#include "lumen/arrays/element_types.hpp"
#include "lumen/arrays/nested_vectors.hpp"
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

// ---------------------------------------------------------------- digital lines

/// 3-D digital line (J. E. Bresenham, "Algorithm for computer control of a digital
/// plotter", IBM Systems Journal 4(1), 1965) from A to B, both ends included (|d| + 1 points along the
/// driving axis; ties choose x, then y). False, LineF unchanged, when A == B.
bool LineFP3D(const Pt<int>& A, const Pt<int>& B, FDTModel<Pt<int>>& LineF);

/// 2-D digital line (Bresenham 1965) from (x0, y0) to (x1, y1), both ends included.
void plotLine(int x0, int y0, int x1, int y1, FDTModel<int>& X, FDTModel<int>& Y);

/// The same line with a value per point: a linear ramp from val0 at the first
/// point to val1 at the last. A line of one point gets val0.
void plotLine(int x0, int y0, double val0, int x1, int y1, double val1, FDTModel<int>& X, FDTModel<int>& Y,
              FDTModel<double>& val);

// ---------------------------------------------------------------- 1-D statistics

/// Every value truncated toward zero and reduced modulo 256 (3.7 -> 3,
/// 300 -> 44, -1 -> 255; infinities and NaN -> 0), sorted ascending into R
/// as doubles. Returns true.
bool Sort(const FDTModel<double>& I, FDTModel<double>& R);

/// Entry W / 2 of the values reduced and sorted as by Sort: the upper middle
/// entry for an even count. 0 for an empty array.
double Median(const FDTModel<double>& I);

/// Sliding-window minimum, streaming (two double-ended queues, linear in n):
/// result[k] = min(a[k .. k + w - 1]) for k = 0 .. n - w; later entries keep
/// the input values. A window outside 1 .. n gives a copy of the input.
VD StreamMax(const VD& a, int w);

/// @{
/// Aligns A on ref by the shift t in -(n/2) .. n/2 - 1 of least mean absolute
/// difference over the positions i with 0 < i + t < n (index 0 of A never
/// takes part; ties keep the most negative shift). result[i] = A[i + t] where
/// 0 < i + t < n, else 0. Signals of different lengths give a copy of A and
/// leave score untouched; score is 0 when no shift was tried (n <= 1).
VUC MiseEnCorrespondanceL1(const VUC& ref, const VUC& A, double& score);
VUC MiseEnCorrespondanceL1(const VUC& ref, const VUC& A);
/// @}

} // namespace lumen
