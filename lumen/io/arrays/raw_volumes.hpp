/// @file
/// @brief RAW volume files: the elements of a nested-vector volume one after another, plane after plane, row after row, without header; the sizes travel in the file name, base-W-H-Z.raw. Elements are 1 byte (V3UC), 4 bytes unsigned (V3UI) or 8-byte doubles (V3D), little-endian. The element size of a file is its length divided by W*H*Z.
#pragma once

#include <string>

#include "lumen/arrays/nested_vectors.hpp"

namespace lumen {

/// The file's element size in bytes: its length / (W*H*Z), integer division.
/// 0 when the file is missing or cannot be opened, or a size is 0 or below.
/// @param fnIN file name
/// @param W width, elements per row
/// @param H height, rows per plane
/// @param Z depth, number of planes
/// @return the element size in bytes; 0 as above
int RawType(const std::string& fnIN, int W, int H, int Z);
/// The same with W, H and Z read from a name ending in -W-H-Z (before the
/// extension); 0 when the name holds fewer than three "-" fields.
/// @param fnIN file name, ending in -W-H-Z
/// @return the element size in bytes; 0 as above
int RawType(const std::string& fnIN);

/// A Z x H x W byte volume read from a file of element size 1; an empty
/// volume when the file is missing or of another element size. Bytes after
/// the W*H*Z elements are ignored.
/// @param fnIN file name
/// @param W width, elements per row
/// @param H height, rows per plane
/// @param Z depth, number of planes
/// @return the volume; empty as above
V3UC RawToV3UC(const std::string& fnIN, int W, int H, int Z);
/// @brief RawToV3UC with W, H and Z read from a name ending in -W-H-Z.
/// @param fnIN file name
/// @return the volume; empty as above, or when the name holds fewer than three "-" fields
V3UC RawToV3UC(const std::string& fnIN);
/// The same for unsigned 32-bit elements, element size 4.
/// @param fnIN file name
/// @param W width, elements per row
/// @param H height, rows per plane
/// @param Z depth, number of planes
/// @return the volume; empty when the file is missing or of another element size
V3UI RawToV3UI(const std::string& fnIN, int W, int H, int Z);
/// @brief RawToV3UI with W, H and Z read from a name ending in -W-H-Z.
/// @param fnIN file name
/// @return the volume; empty as above, or when the name holds fewer than three "-" fields
V3UI RawToV3UI(const std::string& fnIN);

/// @{
/// Write IM to fnOUT, replacing any file of that name; with indicWHZ, the name
/// becomes fnOUT's folder and base name followed by -W-H-Z.raw. Sizes come
/// from the first plane and its first row. They return true; a file that
/// cannot be created or written throws std::system_error, and a volume with a
/// plane or row shorter than the first throws std::runtime_error before any
/// file is touched.
/// @param IM the volume
/// @param fnOUT file name (with indicWHZ, only its folder and base name are kept)
/// @param indicWHZ true to name the file base-W-H-Z.raw
/// @return true
bool V3UCToRaw(const V3UC& IM, const std::string& fnOUT, bool indicWHZ);
bool V3UIToRaw(const V3UI& IM, const std::string& fnOUT, bool indicWHZ);
bool V3DToRaw(const V3D& IM, const std::string& fnOUT, bool indicWHZ);
/// @}

} // namespace lumen
