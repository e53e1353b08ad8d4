// RAW volume files named base-W-H-Z.raw.
#include "lumen/io/arrays/raw_volumes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "lumen/io/arrays/detail/le_binary.hpp"
#include "lumen/params/xml_params.hpp"

namespace lumen {

namespace {

// W, H and Z from the last three "-" fields of the base name. Each field is
// read with its "-" (which reads as a minus sign) and made positive; a field
// that does not parse, or whose magnitude does not fit, counts as 0.
bool RawSizesFromName(const std::string& fnIN, int& W, int& H, int& Z)
{
    // stem() drops the folder and the last extension, so "data/vol-64-32-8.raw" leaves
    // "vol-64-32-8" to be parsed.
    std::string name = std::filesystem::path(fnIN).stem().string();
    // The fields are peeled from the right, so the first pass fills Z and the last fills W.
    int sizes[3] = {0, 0, 0};  // Z, H, W
    for (int& s : sizes) {
        // Trace for "vol-64-32-8": the first pass takes "-8" and stores 8 as Z, and erasing from
        // that dash leaves "vol-64-32". The next passes give 32 and then 64, and the leftover
        // "vol" is never parsed.
        const std::size_t dash = name.rfind('-');
        if (dash == std::string::npos) return false;
        const int v = GetIntFromStr(name.substr(dash));
        // The most negative int has no positive counterpart, so negating it would overflow; it is
        // stored as 0 instead.
        s = v == std::numeric_limits<int>::min() ? 0 : (v < 0 ? -v : v);
        name.erase(dash);
    }
    Z = sizes[0];
    H = sizes[1];
    W = sizes[2];
    return true;
}

// Reads a W x H x Z volume of element type T from a file whose element size
// was found to be sizeof(T). Elements the file no longer holds stay 0.
template <class T>
std::vector<std::vector<std::vector<T>>> ReadRawVolume(const std::string& fnIN, int W, int H, int Z)
{
    using Volume = std::vector<std::vector<std::vector<T>>>;
    // RawType returns 0 for any size of 0 or below, and sizeof(T) is at least 1. So past this line
    // W, H and Z are positive, and the casts to size_t below cannot wrap.
    if (RawType(fnIN, W, H, Z) != static_cast<int>(sizeof(T))) return Volume();
    detail::LEFileReader r;
    if (!r.Open(fnIN)) return Volume();
    // The volume is filled with zeros first, so anything a short file cannot supply keeps the
    // value 0.
    Volume V(static_cast<std::size_t>(Z),
             std::vector<std::vector<T>>(static_cast<std::size_t>(H), std::vector<T>(static_cast<std::size_t>(W), T(0))));
    const std::size_t planeCount = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    std::vector<T> plane(planeCount);
    for (auto& P : V) {
        // ReadBytes counts bytes. The integer division drops a trailing partial element: 22 bytes
        // of 4-byte elements give got = 5.
        const std::size_t got = r.ReadBytes(plane.data(), planeCount * sizeof(T)) / sizeof(T);
        // Only the elements actually read are converted from little-endian.
        detail::LESwapInPlace(plane.data(), got);
        // The flat plane is cut into rows of W. With got = 5 and W = 3, row 0 takes 3 elements and
        // row 1 takes 2.
        for (std::size_t k = 0, y = 0; k < got; k += static_cast<std::size_t>(W), ++y) {
            const std::size_t n = std::min(static_cast<std::size_t>(W), got - k);
            std::copy(plane.begin() + static_cast<std::ptrdiff_t>(k),
                      plane.begin() + static_cast<std::ptrdiff_t>(k + n), P[y].begin());
        }
        // A short plane means the file is exhausted, so the remaining planes are left at zero.
        if (got < planeCount) break;
    }
    return V;
}

template <class T>
bool WriteRawVolume(const std::vector<std::vector<std::vector<T>>>& IM, const std::string& fnOUT, bool indicWHZ)
{
    // The check loop requires every plane and row to be at least these sizes, so the copy_n below
    // stays in bounds. Elements beyond W in a longer row are not written.
    const int W = GetW(IM), H = GetH(IM), Z = GetZ(IM);
    for (const auto& P : IM) {
        if (P.size() < static_cast<std::size_t>(H))
            throw std::runtime_error("RAW volume with a plane shorter than the first: " + fnOUT);
        for (int y = 0; y < H; ++y)
            if (P[static_cast<std::size_t>(y)].size() < static_cast<std::size_t>(W))
                throw std::runtime_error("RAW volume with a row shorter than the first: " + fnOUT);
    }

    // Example: fnOUT "out/vol.raw" with W = 64, H = 32 and Z = 8 becomes "out/vol-64-32-8.raw".
    // Any extension of fnOUT is replaced.
    std::string fn = fnOUT;
    if (indicWHZ) {
        const std::filesystem::path p(fnOUT);
        const std::string base = p.stem().string() + "-" + std::to_string(W) + "-" + std::to_string(H) + "-" +
                                 std::to_string(Z) + ".raw";
        fn = (p.parent_path() / base).string();
    }

    detail::LEFileWriter w;
    // The errno left by CreateReplacing is carried into the exception.
    if (!w.CreateReplacing(fn)) throw std::system_error(errno, std::generic_category(), "cannot create " + fn);
    // Each plane's rows are packed into this one reused buffer, so a plane goes out in a single
    // WriteArray call. That call swaps bytes on big-endian hosts.
    std::vector<T> plane(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    for (const auto& P : IM) {
        for (int y = 0; y < H; ++y)
            std::copy_n(P[static_cast<std::size_t>(y)].begin(), W,
                        plane.begin() + static_cast<std::ptrdiff_t>(y) * W);
        // Throwing here drops the writer without Close, so the temporary is discarded and any
        // existing file is left as it was.
        if (!w.WriteArray(plane.data(), plane.size()))
            throw std::system_error(errno, std::generic_category(), "cannot write " + fn);
    }
    // Close is what moves the temporary into place; until it succeeds, nothing at fn has changed.
    if (!w.Close()) throw std::system_error(errno, std::generic_category(), "cannot write " + fn);
    return true;
}

} // namespace

int RawType(const std::string& fnIN, int W, int H, int Z)
{
    // This check also keeps the division below away from zero.
    if (W <= 0 || H <= 0 || Z <= 0) return 0;
    detail::LEFileReader r;
    if (!r.Open(fnIN)) return 0;
    // Sizes and length in 64 bits: a 32-bit product could wrap to 0 or below.
    const std::int64_t n = static_cast<std::int64_t>(W) * H * Z;
    // Integer division: a 1000-byte file with W*H*Z = 300 gives 3, and the 100 extra bytes do not
    // count.
    const std::int64_t type = r.Remaining() / n;
    // A very long file with a small volume could give a quotient beyond int, so it is capped.
    return static_cast<int>(std::min<std::int64_t>(type, std::numeric_limits<int>::max()));
}

int RawType(const std::string& fnIN)
{
    int W = 0, H = 0, Z = 0;
    if (!RawSizesFromName(fnIN, W, H, Z)) return 0;
    return RawType(fnIN, W, H, Z);
}

V3UC RawToV3UC(const std::string& fnIN, int W, int H, int Z) { return ReadRawVolume<uchar>(fnIN, W, H, Z); }

V3UC RawToV3UC(const std::string& fnIN)
{
    int W = 0, H = 0, Z = 0;
    if (!RawSizesFromName(fnIN, W, H, Z)) return V3UC();
    return RawToV3UC(fnIN, W, H, Z);
}

V3UI RawToV3UI(const std::string& fnIN, int W, int H, int Z) { return ReadRawVolume<unsigned int>(fnIN, W, H, Z); }

V3UI RawToV3UI(const std::string& fnIN)
{
    int W = 0, H = 0, Z = 0;
    if (!RawSizesFromName(fnIN, W, H, Z)) return V3UI();
    return RawToV3UI(fnIN, W, H, Z);
}

// These return true or throw; they never return false.
bool V3UCToRaw(const V3UC& IM, const std::string& fnOUT, bool indicWHZ) { return WriteRawVolume(IM, fnOUT, indicWHZ); }
bool V3UIToRaw(const V3UI& IM, const std::string& fnOUT, bool indicWHZ) { return WriteRawVolume(IM, fnOUT, indicWHZ); }
bool V3DToRaw(const V3D& IM, const std::string& fnOUT, bool indicWHZ) { return WriteRawVolume(IM, fnOUT, indicWHZ); }

} // namespace lumen
