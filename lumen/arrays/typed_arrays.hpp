// Owning 1-D, 2-D and 3-D typed arrays.
//
// Elements are stored densely: image element (y, x) is data[y*W + x], volume
// element (z, y, x) is data[(H*z + y)*W + x]. Element access checks nothing.
// Constructors clamp sizes below 1 to 1; Resize and Create take sizes as they
// are, discard the old contents and take a fresh block. Numeric elements of a
// fresh block are not initialised; CompX and Pt elements are zero.
//
// A negative size or an element count that cannot be allocated throws
// std::bad_alloc (std::bad_array_new_length); the record is then left empty
// (data null) and can still be destroyed or resized. A copy-assignment that
// cannot allocate throws and leaves its target exactly as it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "lumen/arrays/element_types.hpp"

namespace lumen {

namespace detail {

// A fresh block of n elements: numeric types uninitialised, class types
// (CompX, Pt) value-initialised to zero.
template <class T>
T* AllocBlock(std::int64_t n)
{
    if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<std::size_t>::max() / sizeof(T))
        throw std::bad_array_new_length();
    return new T[static_cast<std::size_t>(n)];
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

template <class T>
struct FDTModel {
    T* data = nullptr;
    int W = 1;

    FDTModel() : data(detail::AllocBlock<T>(1)), W(1) {}
    explicit FDTModel(int _W) : W(_W > 0 ? _W : 1) { data = detail::AllocBlock<T>(W); }
    FDTModel(const FDTModel& A) : W(A.W) { data = detail::CopyBlock(A.data, A.W); }
    FDTModel(FDTModel&& A) noexcept : data(std::exchange(A.data, nullptr)), W(std::exchange(A.W, 0)) {}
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
    ~FDTModel() { delete[] data; }

    T& operator()(int index) { return data[index]; }
    const T& operator()(int index) const { return data[index]; }
    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }
    int GetW() const { return W; }
};

template <class T>
void Resize(FDTModel<T>& A, int W)
{
    A.W = W;
    delete[] A.data;
    A.data = nullptr;
    A.data = detail::AllocBlock<T>(W);
}

template <class T>
void Create(FDTModel<T>& A, int W) { Resize(A, W); }

template <class T>
int GetW(const FDTModel<T>& I) { return I.W; }

// ------------------------------------------------------------------ 2-D

template <class T>
struct F2DTModel {
    T* data = nullptr;
    int W = 1;
    int H = 1;
    int Wstride = static_cast<int>(sizeof(T));

    F2DTModel() : data(detail::AllocBlock<T>(1))
    {
        if constexpr (std::is_arithmetic_v<T>) data[0] = T(0);
    }
    F2DTModel(int _W, int _H) : W(_W > 0 ? _W : 1), H(_H > 0 ? _H : 1), Wstride(detail::RowStride<T>(W))
    {
        data = detail::AllocBlock<T>(detail::Count2D(W, H));
    }
    F2DTModel(const F2DTModel& A) : W(A.W), H(A.H), Wstride(A.Wstride)
    {
        data = detail::CopyBlock(A.data, detail::Count2D(A.W, A.H));
    }
    F2DTModel(F2DTModel&& A) noexcept
        : data(std::exchange(A.data, nullptr)), W(std::exchange(A.W, 0)), H(std::exchange(A.H, 0)),
          Wstride(std::exchange(A.Wstride, 0))
    {
    }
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
    ~F2DTModel() { delete[] data; }

    T& operator()(int index) { return data[index]; }
    const T& operator()(int index) const { return data[index]; }
    T& operator()(int y, int x) { return data[W * y + x]; }
    const T& operator()(int y, int x) const { return data[W * y + x]; }
    // Start of row `index`: the block's start advanced by Wstride * index bytes.
    T* operator[](int index)
    {
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(data) + static_cast<std::ptrdiff_t>(Wstride) * index);
    }
    const T* operator[](int index) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(data) +
                                          static_cast<std::ptrdiff_t>(Wstride) * index);
    }
    int GetW() const { return W; }
    int GetH() const { return H; }
    void SetWstride(int w) { Wstride = w * static_cast<int>(sizeof(T)); }
};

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

template <class T>
void Create(F2DTModel<T>& A, int W, int H) { Resize(A, W, H); }

template <class T>
int GetW(const F2DTModel<T>& I) { return I.W; }
template <class T>
int GetH(const F2DTModel<T>& I) { return I.H; }

// ------------------------------------------------------------------ 3-D

template <class T>
struct F3DTModel {
    T* data = nullptr;
    std::int64_t W = 1;
    std::int64_t H = 1;
    std::int64_t Z = 1;
    std::int64_t Wstride = 0;  // W * 8 for every element type; informational only

    F3DTModel() : data(detail::AllocBlock<T>(1))
    {
        if constexpr (std::is_arithmetic_v<T>) data[0] = T(0);
    }
    F3DTModel(const F3DTModel& A) : W(A.W), H(A.H), Z(A.Z), Wstride(A.Wstride)
    {
        data = detail::CopyBlock(A.data, detail::Count3D(A.W, A.H, A.Z));
    }
    F3DTModel(F3DTModel&& A) noexcept
        : data(std::exchange(A.data, nullptr)), W(std::exchange(A.W, 0)), H(std::exchange(A.H, 0)),
          Z(std::exchange(A.Z, 0)), Wstride(std::exchange(A.Wstride, 0))
    {
    }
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
    ~F3DTModel() { delete[] data; }

    T& operator()(std::int64_t index) { return data[index]; }
    const T& operator()(std::int64_t index) const { return data[index]; }
    T& operator()(int z, int y, int x) { return data[(H * z + y) * W + x]; }
    const T& operator()(int z, int y, int x) const { return data[(H * z + y) * W + x]; }
    int GetW() const { return static_cast<int>(W); }
    int GetH() const { return static_cast<int>(H); }
    int GetZ() const { return static_cast<int>(Z); }
    void SetWstride(int w) { Wstride = static_cast<std::int64_t>(w) * 8; }
};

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

template <class T>
void Create(F3DTModel<T>& A, std::int64_t W, std::int64_t H, std::int64_t Z) { Resize(A, W, H, Z); }

template <class T>
int GetW(const F3DTModel<T>& I) { return static_cast<int>(I.W); }
template <class T>
int GetH(const F3DTModel<T>& I) { return static_cast<int>(I.H); }
template <class T>
int GetZ(const F3DTModel<T>& I) { return static_cast<int>(I.Z); }

// ------------------------------------------------------------------ blocked 3-D

// Offset mask of the blocked volume: blocks hold 2^28 elements.
inline constexpr std::int64_t superF3DTmodulus = 268435455;

// Block number and offset of a linear position in a blocked volume.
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

// Block structure of N elements: sizeDT = (N >> 28) + 1 entries, all full but
// the last, which holds N & superF3DTmodulus elements (possibly none).
struct SuperF3DTLayout {
    int sizeDT;
    std::int64_t lastBlock;
};
inline SuperF3DTLayout GetSuperF3DTLayout(std::int64_t N)
{
    return {static_cast<int>((N >> 28) + 1), N & superF3DTmodulus};
}

template <class T>
struct SuperF3DTModel {
    T** blocks = nullptr;
    std::int64_t W = 0;
    std::int64_t H = 0;
    std::int64_t Z = 0;
    std::int64_t Wstride = 0;
    int sizeDT = 0;

    SuperF3DTModel() = default;
    SuperF3DTModel(const SuperF3DTModel& A) { CopyFrom(A); }
    SuperF3DTModel(SuperF3DTModel&& A) noexcept { Steal(A); }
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
    ~SuperF3DTModel() { Release(); }

    T& operator()(std::int64_t pos) { return blocks[pos >> 28][pos & superF3DTmodulus]; }
    const T& operator()(std::int64_t pos) const { return blocks[pos >> 28][pos & superF3DTmodulus]; }
    int GetsizeDT() const { return sizeDT; }
    void SetsizeDT(int val) { sizeDT = val; }
    void SetWstride(int w) { Wstride = static_cast<std::int64_t>(w) * 8; }
    std::int64_t Count() const { return W * H * Z; }

    // Frees every block and the table; leaves an empty record.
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

    // Takes the table and blocks for N = W*H*Z elements; on failure the blocks
    // taken so far stay owned, so the record can still be destroyed.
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

template <class T>
void Create(SuperF3DTModel<T>& A, int W, int H, int Z) { Resize(A, W, H, Z); }

template <class T>
int GetW(const SuperF3DTModel<T>& I) { return static_cast<int>(I.W); }
template <class T>
int GetH(const SuperF3DTModel<T>& I) { return static_cast<int>(I.H); }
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

// 1-D codes: uchar 100, double 101, float 102, int 103, CompX 104.
template <class T>
constexpr int GetFormat(const FDTModel<T>&)
{
    constexpr int order[5] = {100, 103, 102, 101, 104};
    return order[detail::TypeIndex<T>::v];
}
// 2-D codes: uchar 200, int 201, float 202, double 203, CompX 204.
template <class T>
constexpr int GetFormat(const F2DTModel<T>&) { return 200 + detail::TypeIndex<T>::v; }
// 3-D codes: 300 to 304 in the 2-D order.
template <class T>
constexpr int GetFormat(const F3DTModel<T>&) { return 300 + detail::TypeIndex<T>::v; }

} // namespace lumen
