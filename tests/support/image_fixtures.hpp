// Builders of small test images and little-endian file contents.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "lumen/arrays/typed_arrays.hpp"

namespace lumen_test {

// A W x H image of the values v (row after row), converted to T.
template <class T>
lumen::F2DTModel<T> Image(int W, int H, const std::vector<double>& v)
{
    lumen::F2DTModel<T> I(W, H);
    for (int i = 0; i < W * H; ++i) I(i) = static_cast<T>(v[i]);
    return I;
}

// An image of the values v, W wide (one row when W is not given).
template <class T>
lumen::F2DTModel<T> Image(const std::vector<T>& v, int W = -1)
{
    const int w = W > 0 ? W : static_cast<int>(v.size());
    lumen::F2DTModel<T> I(w, static_cast<int>(v.size()) / w);
    for (std::size_t i = 0; i < v.size(); ++i) I.data[i] = v[i];
    return I;
}

template <class T>
lumen::F2DTModel<T> Filled(int W, int H, T v)
{
    lumen::F2DTModel<T> I(W, H);
    for (int i = 0; i < W * H; ++i) I(i) = v;
    return I;
}

// The elements of an image, row after row.
template <class T>
std::vector<T> Values(const lumen::F2DTModel<T>& I)
{
    return std::vector<T>(I.data, I.data + static_cast<std::size_t>(I.W) * I.H);
}

// Little-endian file contents assembled field by field.
struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& i32(std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
        return *this;
    }
    Bytes& f32(float v)
    {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return i32(static_cast<std::int32_t>(u));
    }
    Bytes& f64(double v)
    {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
        return *this;
    }
    Bytes& u8(int v)
    {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& u8(std::initializer_list<int> vs)
    {
        for (int v : vs) b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& val(std::uint8_t v) { return u8(v); }
    Bytes& val(int v) { return i32(v); }
    Bytes& val(float v) { return f32(v); }
    Bytes& val(double v) { return f64(v); }
    operator const std::vector<std::uint8_t>&() const { return b; }
};

} // namespace lumen_test
