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
/// @param I the mask
/// @param C the map: entry number of each non-zero pixel, -1 elsewhere; resized to I's size
/// @param px the x coordinates, resized to the count
/// @param py the y coordinates, resized to the count
/// @return true
bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py);
/// Coordinate lists alone.
/// @param I the mask
/// @param px the x coordinates, resized to the count
/// @param py the y coordinates, resized to the count
/// @return true
bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py);
/// Map and point list.
/// @param I the mask
/// @param C the map: entry number of each non-zero pixel, -1 elsewhere; resized to I's size
/// @param p the points (z = 0), resized to the count
/// @return true
bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<Pt<int>>& p);
/// Point list alone.
/// @param I the mask
/// @param p the points (z = 0), resized to the count
/// @return true
bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<Pt<int>>& p);
/// Map and coordinate lists of a volume.
/// @param I the mask
/// @param C the map: entry number of each non-zero voxel, -1 elsewhere; resized to I's size
/// @param px the x coordinates, resized to the count
/// @param py the y coordinates, resized to the count
/// @param pz the z coordinates, resized to the count
/// @return true
bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py,
                      FDTModel<int>& pz);
/// Coordinate lists of a volume alone.
/// @param I the mask
/// @param px the x coordinates, resized to the count
/// @param py the y coordinates, resized to the count
/// @param pz the z coordinates, resized to the count
/// @return true
bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz);
/// Map and point list of a volume.
/// @param I the mask
/// @param C the map: entry number of each non-zero voxel, -1 elsewhere; resized to I's size
/// @param p the points, resized to the count
/// @return true
bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<Pt<int>>& p);
/// Point list of a volume alone.
/// @param I the mask
/// @param p the points, resized to the count
/// @return true
bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<Pt<int>>& p);
/// @}

// ---------------------------------------------------------------- re-centring

/// @{
/// @brief Re-centres coordinate lists.
///
/// Subtracts the centre from every entry, in place (32-bit wrap-around). The
/// list forms return false and change nothing unless all lists have the same
/// length.
/// @param px the x coordinates, re-centred in place
/// @param py the y coordinates, re-centred in place
/// @param cx x of the centre
/// @param cy y of the centre
/// @return false, nothing changed, when the lists differ in length; true otherwise
bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, int cx, int cy);
/// Three coordinate lists.
/// @param px the x coordinates, re-centred in place
/// @param py the y coordinates, re-centred in place
/// @param pz the z coordinates, re-centred in place
/// @param cx x of the centre
/// @param cy y of the centre
/// @param cz z of the centre
/// @return false, nothing changed, when the lists differ in length; true otherwise
bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz, int cx, int cy, int cz);
/// A point list.
/// @param P the points, re-centred in place
/// @param Pc the centre
/// @return true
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
/// @param tab the listed pixel indices; its width is the capacity
/// @param tabrealsize number of entries in use, updated
/// @param I the index map; I[pos] receives the new slot
/// @param pos linear index of the pixel added
/// @return false, nothing changed, when refused; true otherwise
bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int pos);
/// AddPosition over a volume's index map.
/// @param tab the listed pixel indices; its width is the capacity
/// @param tabrealsize number of entries in use, updated
/// @param I the index map; I[pos] receives the new slot
/// @param pos linear index of the voxel added
/// @return false, nothing changed, when refused; true otherwise
bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int pos);
/// AddPosition with a value carried in tab2.
/// @param tab the listed pixel indices; its width is the capacity
/// @param tab2 one value per slot; the list is also full when tab2 is
/// @param tabrealsize number of entries in use, updated
/// @param I the index map; I[pos] receives the new slot
/// @param pos linear index of the voxel added
/// @param valtab2 the value stored in tab2 at the new slot
/// @return false, nothing changed, when refused; true otherwise
bool AddPosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int pos,
                 int valtab2);
/// DeletePosition over an image's index map, as described above.
/// @param tab the listed pixel indices; its width is the capacity
/// @param tabrealsize number of entries in use, updated
/// @param I the index map; the moved entry's pixel receives its new slot
/// @param _pos linear index of the pixel removed
/// @return false, nothing changed, when refused; true otherwise
bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int _pos);
/// DeletePosition over a volume's index map.
/// @param tab the listed pixel indices; its width is the capacity
/// @param tabrealsize number of entries in use, updated
/// @param I the index map; the moved entry's voxel receives its new slot
/// @param _pos linear index of the voxel removed
/// @return false, nothing changed, when refused; true otherwise
bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int _pos);
/// DeletePosition with the values of tab2 moved along.
/// @param tab the listed pixel indices; its width is the capacity
/// @param tab2 one value per slot, moved with tab
/// @param tabrealsize number of entries in use, updated
/// @param I the index map; the moved entry's voxel receives its new slot
/// @param _pos linear index of the voxel removed
/// @return false, nothing changed, when refused; true otherwise
bool DeletePosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int _pos);
/// @}

} // namespace lumen
