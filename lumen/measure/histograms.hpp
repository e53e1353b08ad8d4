/// @file
/// @brief Grey-level histograms of 8-bit images and percentile cut-offs read from a
/// histogram.
///
/// Record forms write their result into a caller's record and report success
/// as bool; nested-vector forms return their result by value. Nested-vector
/// images take their width from the first row; shorter rows are read only as
/// far as they go.
#pragma once

#include "lumen/arrays/nested_vectors.hpp"
#include "lumen/arrays/typed_arrays.hpp"

namespace lumen {

// ---------------------------------------------------------------- histograms

/// @{
/// 256-bin histogram of an 8-bit image or volume; `histo` is resized to 256.
/// @param I the image or volume
/// @param histo the counts of levels 0 … 255
/// @return true
bool Histo(const F2DTModel<uchar>& I, FDTModel<int>& histo);
bool Histo(const F3DTModel<uchar>& I, FDTModel<int>& histo);
/// @}
/// @{
/// 256-bin histogram of a nested-vector image or volume (a volume's planes
/// take their size from its first plane).
/// @param T the image or volume
/// @return the 256 counts of levels 0 … 255
VI Histo(const V2UC& T);
VI Histo(const V3UC& T);
/// @}
/// 65536-bin histogram; values outside 0 ... 65535 are not counted.
/// @param T the image
/// @return the 65536 counts of values 0 … 65535
VI Histo16bits(const V2I& T);
/// Histogram of the intensity (r + g + b) / 3; empty if the channel sizes differ.
/// @param R red channel
/// @param G green channel
/// @param B blue channel
/// @return the 256 counts of intensities 0 … 255; empty if the channel sizes differ
VI Histo(const V2UC& R, const V2UC& G, const V2UC& B);
/// Intensity histogram HH and one histogram per channel; false (outputs
/// untouched) if the channel sizes differ.
/// @param R red channel
/// @param G green channel
/// @param B blue channel
/// @param HH the 256 counts of intensities (r + g + b) / 3
/// @param HR the 256 counts of red levels
/// @param HG the 256 counts of green levels
/// @param HB the 256 counts of blue levels
/// @return false, outputs untouched, if the channel sizes differ; true otherwise
bool Histo(const V2UC& R, const V2UC& G, const V2UC& B, VI& HH, VI& HR, VI& HG, VI& HB);

/// Value at or above which a fraction s (clamped to 0 ... 1) of the counts
/// lies, always a value that occurs; the last index when the histogram is empty.
/// @param histo the histogram
/// @param s fraction of the counts at or above the result, clamped to 0 … 1
/// @return that value; the last index when the histogram has no count (0 when it has no entry)
int HistoGetIndMaxSeuil(const FDTModel<int>& histo, double s);
/// Value at or below which a fraction s of the counts lies; 0 when empty.
/// @param histo the histogram
/// @param s fraction of the counts at or below the result, clamped to 0 … 1
/// @return that value, always one that occurs; 0 when the histogram has no count
int HistoGetIndMinSeuil(const FDTModel<int>& histo, double s);

} // namespace lumen
