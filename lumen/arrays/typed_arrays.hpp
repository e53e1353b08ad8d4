/// @file
/// @brief Owning 1-D, 2-D and 3-D typed arrays: the records every operation of the toolkit reads and writes.
///
/// Elements are stored densely: image element (y, x) is data[y*W + x], volume
/// element (z, y, x) is data[(H*z + y)*W + x]. Element access checks nothing.
/// Constructors clamp sizes below 1 to 1; Resize and Create take sizes as they
/// are, discard the old contents and take a fresh block. Numeric elements of a
/// fresh block are not initialised; CompX and Pt elements are zero.
///
/// A negative size or an element count that cannot be allocated throws
/// std::bad_alloc (std::bad_array_new_length); the record is then left empty
/// (data null) and can still be destroyed or resized. A copy-assignment that
/// cannot allocate throws and leaves its target exactly as it was.
///
/// Volumes of more than 2^31 elements use the blocked SuperF3DTModel, whose
/// elements live in blocks of 2^28.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "lumen/arrays/element_types.hpp"
#include "lumen/core/memory.hpp"

namespace lumen {

namespace detail {

// A fresh block of n elements: numeric types uninitialised, class types
// (CompX, Pt) value-initialised to zero. Numeric blocks of 4 MB and more ask
// for large pages before their first write.
template <class T>
T* AllocBlock(std::int64_t n)
{
    if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<std::size_t>::max() / sizeof(T))
        throw std::bad_array_new_length();
    T* p = new T[static_cast<std::size_t>(n)];
    if constexpr (std::is_arithmetic_v<T>) {
        const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
        if (bytes >= (std::size_t{4} << 20)) AdviseLargePages(p, bytes);
    }
    return p;
}

// Element count of a 2-D array; indices are 32-bit, so the count must stay below 2^31.
inline std::int64_t Count2D(std::int64_t W, std::int64_t H)
{
    if (W < 0 || H < 0) throw std::bad_array_new_length();
    const std::int64_t n = W * H;
    if (n > std::numeric_limits<std::int32_t>::max()) throw std::bad_array_new_length();
    return n;
}

// Byte length of a row, which is held in an int.
template <class T>
int RowStride(std::int64_t W)
{
    if (W < 0 || W > std::numeric_limits<std::int32_t>::max() / static_cast<std::int64_t>(sizeof(T)))
        throw std::bad_array_new_length();
    return static_cast<int>(W * static_cast<std::int64_t>(sizeof(T)));
}

inline std::int64_t Count3D(std::int64_t W, std::int64_t H, std::int64_t Z)
{
    if (W < 0 || H < 0 || Z < 0) throw std::bad_array_new_length();
    if (W != 0 && H != 0 && Z != 0) {
        const std::int64_t lim = std::numeric_limits<std::int64_t>::max();
        if (H > lim / W || Z > lim / (W * H)) throw std::bad_array_new_length();
    }
    return W * H * Z;
}

template <class T>
T* CopyBlock(const T* src, std::int64_t n)
{
    T* p = AllocBlock<T>(n);
    if (n > 0) std::copy(src, src + n, p);
    return p;
}

} // namespace detail

// ------------------------------------------------------------------ 1-D

/// @brief A 1-D array of W elements of type T.
/// @tparam T element type
template <class T>
struct FDTModel {
    T* data = nullptr;  ///< the W elements (null only after a failed allocation or a move)
    int W = 1;          ///< number of elements

    /// @brief One element, not initialised for numeric T.
    FDTModel() : data(detail::AllocBlock<T>(1)), W(1) {}
    /// @brief _W elements (at least 1), not initialised for numeric T.
    /// @param _W number of elements; below 1 gives 1
    /// @throws std::bad_alloc when the block cannot be allocated
    explicit FDTModel(int _W) : W(_W > 0 ? _W : 1) { data = detail::AllocBlock<T>(W); }
    /// @{
    /// @brief Copies (a fresh block with A's elements) or moves (A is left empty) the array.
    /// @param A the array to copy or move from
    FDTModel(const FDTModel& A) : W(A.W) { data = detail::CopyBlock(A.data, A.W); }
    FDTModel(FDTModel&& A) noexcept : data(std::exchange(A.data, nullptr)), W(std::exchange(A.W, 0)) {}
    /// @}
    /// @{
    /// @brief Replaces the contents by a copy of A's (a fresh block) or by A's own (A is left empty).
    /// @param A the array to copy or move from
    /// @return this array
    FDTModel& operator=(const FDTModel& A)
    {
        if (this != &A) {
            T* p = detail::CopyBlock(A.data, A.W);
            delete[] data;
            data = p;
            W = A.W;
        }
        return *this;
    }
    FDTModel& operator=(FDTModel&& A) noexcept
    {
        if (this != &A) {
            delete[] data;
            data = std::exchange(A.data, nullptr);
            W = std::exchange(A.W, 0);
        }
        return *this;
    }
    /// @}
    /// @brief Frees the elements.
    ~FDTModel() { delete[] data; }

    /// @{
    /// @brief Element `index`, unchecked.
    /// @param index position 0 ... W-1
    /// @return a reference to the element
    T& operator()(int index) { return data[index]; }
    const T& operator()(int index) const { return data[index]; }
    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }
    /// @}
    /// @brief Number of elements.
    /// @return W
    int GetW() const { return W; }
};

/// @brief Gives A a fresh block of W elements; the old contents are discarded.
/// @param A the array
/// @param W new number of elements, taken as it is (0 gives an empty block)
/// @throws std::bad_alloc for a negative W or a block that cannot be allocated; A is then left with data null
template <class T>
void Resize(FDTModel<T>& A, int W)
{
    A.W = W;
    delete[] A.data;
    A.data = nullptr;
    A.data = detail::AllocBlock<T>(W);
}

/// @brief The same as Resize.
/// @param A the array
/// @param W new number of elements
template <class T>
void Create(FDTModel<T>& A, int W) { Resize(A, W); }

/// @brief Number of elements.
/// @param I the array
/// @return I.W
template <class T>
int GetW(const FDTModel<T>& I) { return I.W; }

// ------------------------------------------------------------------ 2-D

/// @brief A W x H image of elements of type T, stored row after row.
/// @tparam T element type (`uchar`, `int`, `float`, `double`, `CompX`…)
template <class T>
struct F2DTModel {
    T* data = nullptr;  ///< the W*H elements, row after row
    int W = 1;          ///< width (elements per row)
    int H = 1;          ///< height (rows)
    int Wstride = static_cast<int>(sizeof(T));  ///< bytes from one row to the next, W*sizeof(T)

    /// @brief A 1 x 1 image; a numeric element is 0.
    F2DTModel() : data(detail::AllocBlock<T>(1))
    {
        if constexpr (std::is_arithmetic_v<T>) data[0] = T(0);
    }
    /// @brief A _W x _H image (sizes below 1 give 1), not initialised for numeric T.
    /// @param _W width
    /// @param _H height
    /// @throws std::bad_alloc when the element count reaches 2^31 or cannot be allocated
    F2DTModel(int _W, int _H) : W(_W > 0 ? _W : 1), H(_H > 0 ? _H : 1), Wstride(detail::RowStride<T>(W))
    {
        data = detail::AllocBlock<T>(detail::Count2D(W, H));
    }
    /// @{
    /// @brief Copies (a fresh block with A's elements) or moves (A is left empty) the image.
    /// @param A the image to copy or move from
    F2DTModel(const F2DTModel& A) : W(A.W), H(A.H), Wstride(A.Wstride)
    {
        data = detail::CopyBlock(A.data, detail::Count2D(A.W, A.H));
    }
    F2DTModel(F2DTModel&& A) noexcept
        : data(std::exchange(A.data, nullptr)), W(std::exchange(A.W, 0)), H(std::exchange(A.H, 0)),
          Wstride(std::exchange(A.Wstride, 0))
    {
    }
    /// @}
    /// @{
    /// @brief Replaces the contents by a copy of A's (a fresh block) or by A's own (A is left empty).
    /// @param A the array to copy or move from
    /// @return this array
    F2DTModel& operator=(const F2DTModel& A)
    {
        if (this != &A) {
            // Copy first: a copy that cannot be allocated leaves this record as it was.
            T* p = detail::CopyBlock(A.data, detail::Count2D(A.W, A.H));
            delete[] data;
            data = p;
            W = A.W;
            H = A.H;
            Wstride = A.Wstride;
        }
        return *this;
    }
    F2DTModel& operator=(F2DTModel&& A) noexcept
    {
        if (this != &A) {
            delete[] data;
            data = std::exchange(A.data, nullptr);
            W = std::exchange(A.W, 0);
            H = std::exchange(A.H, 0);
            Wstride = std::exchange(A.Wstride, 0);
        }
        return *this;
    }
    /// @}
    /// @brief Frees the elements.
    ~F2DTModel() { delete[] data; }

    /// @{
    /// @brief Element at linear position `index`, unchecked.
    /// @param index position 0 ... W*H-1
    /// @return a reference to the element
    T& operator()(int index) { return data[index]; }
    const T& operator()(int index) const { return data[index]; }
    /// @}
    /// @{
    /// @brief Element (y, x), row first, unchecked.
    /// @param y row
    /// @param x column
    /// @return a reference to data[W*y + x]
    T& operator()(int y, int x) { return data[W * y + x]; }
    const T& operator()(int y, int x) const { return data[W * y + x]; }
    /// @}
    /// @{
    /// @brief Start of row `index`: the block's start advanced by Wstride * index bytes.
    /// @param index row
    /// @return a pointer to the row's first element
    T* operator[](int index)
    {
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(data) + static_cast<std::ptrdiff_t>(Wstride) * index);
    }
    const T* operator[](int index) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(data) +
                                          static_cast<std::ptrdiff_t>(Wstride) * index);
    }
    /// @}
    /// @brief Width.
    /// @return W
    int GetW() const { return W; }
    /// @brief Height.
    /// @return H
    int GetH() const { return H; }
    /// @brief Sets the row step to w elements (w * sizeof(T) bytes).
    /// @param w row length in elements
    void SetWstride(int w) { Wstride = w * static_cast<int>(sizeof(T)); }
};

/// @brief Gives A a fresh block of W x H elements; the old contents are discarded.
/// @param A the image
/// @param W new width, taken as it is
/// @param H new height, taken as it is
/// @throws std::bad_alloc for a negative size, a count of 2^31 elements or more, or a block that
///         cannot be allocated; A is then unchanged or left with data null
template <class T>
void Resize(F2DTModel<T>& A, int W, int H)
{
    const int stride = detail::RowStride<T>(W);
    const std::int64_t n = detail::Count2D(W, H);
    A.W = W;
    A.H = H;
    A.Wstride = stride;
    delete[] A.data;
    A.data = nullptr;
    A.data = detail::AllocBlock<T>(n);
}

/// @brief The same as Resize.
/// @param A the image
/// @param W new width
/// @param H new height
template <class T>
void Create(F2DTModel<T>& A, int W, int H) { Resize(A, W, H); }

/// @brief Width of an image.
/// @param I the image
/// @return I.W
template <class T>
int GetW(const F2DTModel<T>& I) { return I.W; }
/// @brief Height of an image.
/// @param I the image
/// @return I.H
template <class T>
int GetH(const F2DTModel<T>& I) { return I.H; }

// ------------------------------------------------------------------ 3-D

/// @brief A W x H x Z volume of elements of type T, stored plane after plane, row after row.
/// @tparam T element type
template <class T>
struct F3DTModel {
    T* data = nullptr;         ///< the W*H*Z elements
    std::int64_t W = 1;        ///< width
    std::int64_t H = 1;        ///< height
    std::int64_t Z = 1;        ///< depth (planes)
    std::int64_t Wstride = 0;  ///< W * 8 for every element type; informational only

    /// @brief A 1 x 1 x 1 volume; a numeric element is 0.
    F3DTModel() : data(detail::AllocBlock<T>(1))
    {
        if constexpr (std::is_arithmetic_v<T>) data[0] = T(0);
    }
    /// @{
    /// @brief Copies (a fresh block with A's elements) or moves (A is left empty) the volume.
    /// @param A the volume to copy or move from
    F3DTModel(const F3DTModel& A) : W(A.W), H(A.H), Z(A.Z), Wstride(A.Wstride)
    {
        data = detail::CopyBlock(A.data, detail::Count3D(A.W, A.H, A.Z));
    }
    F3DTModel(F3DTModel&& A) noexcept
        : data(std::exchange(A.data, nullptr)), W(std::exchange(A.W, 0)), H(std::exchange(A.H, 0)),
          Z(std::exchange(A.Z, 0)), Wstride(std::exchange(A.Wstride, 0))
    {
    }
    /// @}
    /// @{
    /// @brief Replaces the contents by a copy of A's (a fresh block) or by A's own (A is left empty).
    /// @param A the array to copy or move from
    /// @return this array
    F3DTModel& operator=(const F3DTModel& A)
    {
        if (this != &A) {
            T* p = detail::CopyBlock(A.data, detail::Count3D(A.W, A.H, A.Z));
            delete[] data;
            data = p;
            W = A.W;
            H = A.H;
            Z = A.Z;
            Wstride = A.Wstride;
        }
        return *this;
    }
    F3DTModel& operator=(F3DTModel&& A) noexcept
    {
        if (this != &A) {
            delete[] data;
            data = std::exchange(A.data, nullptr);
            W = std::exchange(A.W, 0);
            H = std::exchange(A.H, 0);
            Z = std::exchange(A.Z, 0);
            Wstride = std::exchange(A.Wstride, 0);
        }
        return *this;
    }
    /// @}
    /// @brief Frees the elements.
    ~F3DTModel() { delete[] data; }

    /// @{
    /// @brief Element at linear position `index`, unchecked.
    /// @param index position 0 ... W*H*Z-1
    /// @return a reference to the element
    T& operator()(std::int64_t index) { return data[index]; }
    const T& operator()(std::int64_t index) const { return data[index]; }
    /// @}
    /// @{
    /// @brief Element (z, y, x), unchecked; the position is computed in 64 bits.
    /// @param z plane
    /// @param y row
    /// @param x column
    /// @return a reference to data[(H*z + y)*W + x]
    T& operator()(int z, int y, int x) { return data[(H * z + y) * W + x]; }
    const T& operator()(int z, int y, int x) const { return data[(H * z + y) * W + x]; }
    /// @}
    /// @brief Width.
    /// @return W as an int
    int GetW() const { return static_cast<int>(W); }
    /// @brief Height.
    /// @return H as an int
    int GetH() const { return static_cast<int>(H); }
    /// @brief Depth.
    /// @return Z as an int
    int GetZ() const { return static_cast<int>(Z); }
    /// @brief Sets the informational row step to w * 8.
    /// @param w row length in elements
    void SetWstride(int w) { Wstride = static_cast<std::int64_t>(w) * 8; }
};

/// @brief Gives A a fresh block of W x H x Z elements; the old contents are discarded.
/// @param A the volume
/// @param W new width
/// @param H new height
/// @param Z new depth
/// @throws std::bad_alloc for a negative size, a count that overflows 64 bits or a block that cannot
///         be allocated; A is then left with data null
template <class T>
void Resize(F3DTModel<T>& A, std::int64_t W, std::int64_t H, std::int64_t Z)
{
    A.W = W;
    A.H = H;
    A.Z = Z;
    A.Wstride = W * 8;
    delete[] A.data;
    A.data = nullptr;
    A.data = detail::AllocBlock<T>(detail::Count3D(W, H, Z));
}

/// @brief The same as Resize.
/// @param A the volume
/// @param W new width
/// @param H new height
/// @param Z new depth
template <class T>
void Create(F3DTModel<T>& A, std::int64_t W, std::int64_t H, std::int64_t Z) { Resize(A, W, H, Z); }

/// @brief Width of a volume.
/// @param I the volume
/// @return I.W as an int
template <class T>
int GetW(const F3DTModel<T>& I) { return static_cast<int>(I.W); }
/// @brief Height of a volume.
/// @param I the volume
/// @return I.H as an int
template <class T>
int GetH(const F3DTModel<T>& I) { return static_cast<int>(I.H); }
/// @brief Depth of a volume.
/// @param I the volume
/// @return I.Z as an int
template <class T>
int GetZ(const F3DTModel<T>& I) { return static_cast<int>(I.Z); }

// ------------------------------------------------------------------ blocked 3-D

/// Offset mask of the blocked volume: blocks hold 2^28 elements.
inline constexpr std::int64_t superF3DTmodulus = 268435455;

/// @{
/// @brief Block number and offset of a linear position in a blocked volume.
/// @param _u linear position
/// @param pos receives the block number, _u >> 28
/// @param u receives the offset in the block, _u & superF3DTmodulus
/// @return true
inline bool returnpossuperF3DT(std::int64_t _u, int& pos, std::int64_t& u)
{
    pos = static_cast<int>(_u >> 28);
    u = _u & superF3DTmodulus;
    return true;
}
// The same for callers whose 64-bit offset is another 64-bit integer type
// (long long where std::int64_t is long).
template <class U>
    requires(std::is_integral_v<U> && std::is_signed_v<U> && sizeof(U) == 8 && !std::is_same_v<U, std::int64_t>)
bool returnpossuperF3DT(std::int64_t _u, int& pos, U& u)
{
    std::int64_t off = 0;
    returnpossuperF3DT(_u, pos, off);
    u = static_cast<U>(off);
    return true;
}
/// @}

/// @brief Block structure of N elements: sizeDT = (N >> 28) + 1 entries, all full but
/// the last, which holds N & superF3DTmodulus elements (possibly none).
struct SuperF3DTLayout {
    int sizeDT;              ///< number of blocks
    std::int64_t lastBlock;  ///< elements in the last block
};
/// @brief The block structure of a blocked volume of N elements.
/// @param N element count
/// @return (N >> 28) + 1 blocks, the last holding N & superF3DTmodulus elements
inline SuperF3DTLayout GetSuperF3DTLayout(std::int64_t N)
{
    return {static_cast<int>((N >> 28) + 1), N & superF3DTmodulus};
}

/// @brief A W x H x Z volume held in blocks of 2^28 elements, for volumes too large for one block.
///
/// Linear position p (the F3DTModel order) is element p & superF3DTmodulus of block p >> 28.
/// @tparam T element type
template <class T>
struct SuperF3DTModel {
    T** blocks = nullptr;      ///< table of sizeDT blocks
    std::int64_t W = 0;        ///< width
    std::int64_t H = 0;        ///< height
    std::int64_t Z = 0;        ///< depth
    std::int64_t Wstride = 0;  ///< W * 8; informational only
    int sizeDT = 0;            ///< number of blocks

    /// @brief An empty volume without blocks.
    SuperF3DTModel() = default;
    /// @{
    /// @brief Copies (fresh blocks with A's elements) or moves (A is left empty) the volume.
    /// @param A the volume to copy or move from
    SuperF3DTModel(const SuperF3DTModel& A) { CopyFrom(A); }
    SuperF3DTModel(SuperF3DTModel&& A) noexcept { Steal(A); }
    /// @}
    /// @{
    /// @brief Replaces the contents by a copy of A's (a fresh block) or by A's own (A is left empty).
    /// @param A the array to copy or move from
    /// @return this array
    SuperF3DTModel& operator=(const SuperF3DTModel& A)
    {
        if (this != &A) {
            Release();
            CopyFrom(A);
        }
        return *this;
    }
    SuperF3DTModel& operator=(SuperF3DTModel&& A) noexcept
    {
        if (this != &A) {
            Release();
            Steal(A);
        }
        return *this;
    }
    /// @}
    /// @brief Frees every block.
    ~SuperF3DTModel() { Release(); }

    /// @{
    /// @brief Element at linear position `pos`, unchecked.
    /// @param pos position 0 ... W*H*Z-1
    /// @return a reference to the element
    T& operator()(std::int64_t pos) { return blocks[pos >> 28][pos & superF3DTmodulus]; }
    const T& operator()(std::int64_t pos) const { return blocks[pos >> 28][pos & superF3DTmodulus]; }
    /// @}
    /// @brief Number of blocks.
    /// @return sizeDT
    int GetsizeDT() const { return sizeDT; }
    /// @brief Overwrites the recorded number of blocks (the owned table keeps its own length).
    /// @param val the value
    void SetsizeDT(int val) { sizeDT = val; }
    /// @brief Sets the informational row step to w * 8.
    /// @param w row length in elements
    void SetWstride(int w) { Wstride = static_cast<std::int64_t>(w) * 8; }
    /// @brief Element count.
    /// @return W * H * Z
    std::int64_t Count() const { return W * H * Z; }

    /// @brief Frees every block and the table; leaves an empty record.
    // SetsizeDT may change sizeDT after the table was taken, so the length
    // of the owned table is kept apart.
    void Release() noexcept
    {
        if (blocks) {
            for (int i = 0; i < tableLength_; ++i) delete[] blocks[i];
            delete[] blocks;
        }
        blocks = nullptr;
        sizeDT = 0;
        tableLength_ = 0;
    }

    /// @brief Takes the table and blocks for N = W*H*Z elements (after Release).
    ///
    /// On failure the blocks taken so far stay owned, so the record can still be destroyed.
    /// @param N element count
    /// @throws std::bad_alloc when a block cannot be allocated
    void Allocate(std::int64_t N)
    {
        const SuperF3DTLayout L = GetSuperF3DTLayout(N);
        blocks = new T*[static_cast<std::size_t>(L.sizeDT)]();
        sizeDT = L.sizeDT;
        tableLength_ = L.sizeDT;
        for (int i = 0; i < L.sizeDT - 1; ++i) blocks[i] = detail::AllocBlock<T>(superF3DTmodulus + 1);
        blocks[L.sizeDT - 1] = detail::AllocBlock<T>(L.lastBlock);
    }

private:
    void CopyFrom(const SuperF3DTModel& A)
    {
        W = A.W;
        H = A.H;
        Z = A.Z;
        Wstride = A.Wstride;
        if (!A.blocks) return;
        const std::int64_t N = detail::Count3D(W, H, Z);
        Allocate(N);
        for (std::int64_t b = 0; b < std::min(sizeDT, A.tableLength_); ++b) {
            const std::int64_t n = std::min<std::int64_t>(superF3DTmodulus + 1, N - (b << 28));
            if (n > 0) std::copy(A.blocks[b], A.blocks[b] + n, blocks[b]);
        }
    }
    void Steal(SuperF3DTModel& A) noexcept
    {
        blocks = std::exchange(A.blocks, nullptr);
        W = std::exchange(A.W, 0);
        H = std::exchange(A.H, 0);
        Z = std::exchange(A.Z, 0);
        Wstride = std::exchange(A.Wstride, 0);
        sizeDT = std::exchange(A.sizeDT, 0);
        tableLength_ = std::exchange(A.tableLength_, 0);
    }

    int tableLength_ = 0;  // entries of the owned table `blocks`
};

/// @brief Frees A's blocks and takes fresh blocks for W x H x Z elements.
/// @param A the volume
/// @param W new width
/// @param H new height
/// @param Z new depth
/// @throws std::bad_alloc for a negative size or blocks that cannot be allocated
template <class T>
void Resize(SuperF3DTModel<T>& A, int W, int H, int Z)
{
    A.Release();
    A.W = W;
    A.H = H;
    A.Z = Z;
    A.Wstride = static_cast<std::int64_t>(W) * 8;
    A.Allocate(detail::Count3D(A.W, A.H, A.Z));
}

/// @brief The same as Resize.
/// @param A the volume
/// @param W new width
/// @param H new height
/// @param Z new depth
template <class T>
void Create(SuperF3DTModel<T>& A, int W, int H, int Z) { Resize(A, W, H, Z); }

/// @brief Width of a blocked volume.
/// @param I the volume
/// @return I.W as an int
template <class T>
int GetW(const SuperF3DTModel<T>& I) { return static_cast<int>(I.W); }
/// @brief Height of a blocked volume.
/// @param I the volume
/// @return I.H as an int
template <class T>
int GetH(const SuperF3DTModel<T>& I) { return static_cast<int>(I.H); }
/// @brief Depth of a blocked volume.
/// @param I the volume
/// @return I.Z as an int
template <class T>
int GetZ(const SuperF3DTModel<T>& I) { return static_cast<int>(I.Z); }

namespace detail {

// Output sizing for the converting operations: the same as Resize, except that
// an output that already has the requested dimensions keeps its storage (every
// element is rewritten anyway). This spares a fresh allocation, and the page
// faults of first touching it, when a caller converts into the same output again.
template <class T>
void ResizeOutput(F2DTModel<T>& A, int W, int H)
{
    if (A.data && A.W == W && A.H == H && W >= 0 && H >= 0) {
        A.Wstride = W * static_cast<int>(sizeof(T));
        return;
    }
    Resize(A, W, H);
}
template <class T>
void ResizeOutput(F3DTModel<T>& A, std::int64_t W, std::int64_t H, std::int64_t Z)
{
    if (A.data && A.W == W && A.H == H && A.Z == Z && W >= 0 && H >= 0 && Z >= 0) {
        A.Wstride = W * 8;
        return;
    }
    Resize(A, W, H, Z);
}
template <class T>
void ResizeOutput(SuperF3DTModel<T>& A, int W, int H, int Z)
{
    if (A.blocks && A.W == W && A.H == H && A.Z == Z && W >= 0 && H >= 0 && Z >= 0 &&
        A.sizeDT == GetSuperF3DTLayout(static_cast<std::int64_t>(W) * H * Z).sizeDT) {
        A.Wstride = static_cast<std::int64_t>(W) * 8;
        return;
    }
    Resize(A, W, H, Z);
}
template <class T>
void ResizeOutput(FDTModel<T>& A, int W)
{
    if (A.data && A.W == W && W >= 0) return;
    Resize(A, W);
}

} // namespace detail

// ------------------------------------------------------------------ type codes

namespace detail {
template <class T> struct TypeIndex;                 // uchar, int, float, double, CompX
template <> struct TypeIndex<uchar> { static constexpr int v = 0; };
template <> struct TypeIndex<int> { static constexpr int v = 1; };
template <> struct TypeIndex<float> { static constexpr int v = 2; };
template <> struct TypeIndex<double> { static constexpr int v = 3; };
template <> struct TypeIndex<CompX> { static constexpr int v = 4; };
} // namespace detail

/// @brief Type code of a 1-D array: uchar 100, double 101, float 102, int 103, CompX 104.
/// @return the code of T
template <class T>
constexpr int GetFormat(const FDTModel<T>&)
{
    constexpr int order[5] = {100, 103, 102, 101, 104};
    return order[detail::TypeIndex<T>::v];
}
/// @brief Type code of an image: uchar 200, int 201, float 202, double 203, CompX 204.
/// @return the code of T (the codes of the array files)
template <class T>
constexpr int GetFormat(const F2DTModel<T>&) { return 200 + detail::TypeIndex<T>::v; }
/// @brief Type code of a volume: 300 to 304 in the image order.
/// @return the code of T
template <class T>
constexpr int GetFormat(const F3DTModel<T>&) { return 300 + detail::TypeIndex<T>::v; }

} // namespace lumen
