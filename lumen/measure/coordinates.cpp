/*
 * Lists the coordinates of a mask's non-zero elements, optionally with a map from each element to
 * its list entry, shifts coordinate lists by a centre, and keeps a position list in step with an
 * index map. Each TransformToCoord first counts the non-zero elements, through FillMap when a map
 * is wanted (which also writes it) or CountNonZero otherwise, sizes the lists from that count,
 * then ForEachNonZero fills entry k from the k-th non-zero element in z, y, x order, so map slots
 * and list entries agree. AddPos and DeletePos keep tab[slot] = pos and map[pos] = slot together.
 */
#include "lumen/measure/coordinates.hpp"

#include <cstdint>

#include "lumen/measure/detail/list_sizes.hpp"

namespace lumen {

namespace {

using i64 = std::int64_t;
using detail::CheckedCount;

// Difference with 32-bit wrap-around, as the point difference does.
int WrapSub(int a, int b)
{
    // Subtracting as unsigned wraps modulo 2^32 instead of overflowing: WrapSub(INT_MIN, 1) gives
    // INT_MAX.
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Writes the map of a mask (slot k for the k-th non-zero element, -1 for a
// zero one) and returns the number of non-zero elements.
i64 FillMap(const uchar* m, int* c, i64 N)
{
    i64 k = 0;
    // Mask 0,5,0,7 gives map -1,0,-1,1 and returns 2.
    for (i64 i = 0; i < N; ++i) c[i] = m[i] ? static_cast<int>(k++) : -1;
    return k;
}

i64 CountNonZero(const uchar* m, i64 N)
{
    i64 k = 0;
    for (i64 i = 0; i < N; ++i) k += m[i] != 0;
    return k;
}

// W is widened before the multiply so a large image's count does not overflow int.
i64 Count(const F2DTModel<uchar>& I) { return static_cast<i64>(I.W) * I.H; }
i64 Count(const F3DTModel<uchar>& I) { return I.W * I.H * I.Z; }

// Calls f(z, y, x, k) for the k-th non-zero element in storage order.
template <class F>
void ForEachNonZero(const uchar* m, i64 W, i64 H, i64 Z, F f)
{
    // k follows the same storage order as FillMap, so the k-th call matches map value k; callers
    // have already checked the count against int range.
    int k = 0;
    const uchar* p = m;
    for (i64 z = 0; z < Z; ++z)
        for (i64 y = 0; y < H; ++y)
            for (i64 x = 0; x < W; ++x, ++p)
                if (*p) f(static_cast<int>(z), static_cast<int>(y), static_cast<int>(x), k++);
}

void ListsXY(const F2DTModel<uchar>& I, i64 n, FDTModel<int>& px, FDTModel<int>& py)
{
    // CheckedCount throws std::bad_array_new_length before the lists are resized; in the map forms
    // C has already been filled by then.
    const int cnt = CheckedCount(n);
    Resize(px, cnt);
    Resize(py, cnt);
    ForEachNonZero(I.data, I.W, I.H, 1, [&](int, int y, int x, int k) {
        px[k] = x;
        py[k] = y;
    });
}

void ListsXYZ(const F3DTModel<uchar>& I, i64 n, FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz)
{
    const int cnt = CheckedCount(n);
    Resize(px, cnt);
    Resize(py, cnt);
    Resize(pz, cnt);
    ForEachNonZero(I.data, I.W, I.H, I.Z, [&](int z, int y, int x, int k) {
        px[k] = x;
        py[k] = y;
        pz[k] = z;
    });
}

void ListPt(const uchar* m, i64 W, i64 H, i64 Z, i64 n, FDTModel<Pt<int>>& p)
{
    Resize(p, CheckedCount(n));
    ForEachNonZero(m, W, H, Z, [&](int z, int y, int x, int k) { p[k] = Pt<int>(x, y, z); });
}

// Position list, common to the 2-D and 3-D index maps: `map` has N elements.
bool AddPos(FDTModel<int>& tab, FDTModel<int>* tab2, int& n, int* map, i64 N, int pos, int val)
{
    // Every check comes before any write, so a refusal changes nothing; n == capacity means full.
    // Adding a pos twice points map[pos] at the newer slot while the older slot still lists it.
    if (n < 0 || n >= tab.W || (tab2 && n >= tab2->W)) return false;
    if (pos < 0 || pos >= N) return false;
    tab[n] = pos;
    if (tab2) (*tab2)[n] = val;
    map[pos] = n;
    ++n;
    return true;
}

bool DeletePos(FDTModel<int>& tab, FDTModel<int>* tab2, int& n, int* map, i64 N, int pos)
{
    if (n > tab.W || (tab2 && n > tab2->W)) return false;
    if (pos < 0 || pos >= N) return false;
    const int s = map[pos];
    if (s < 0 || s >= n) return false;
    // Swap-remove: with tab [7,3,9] and n 3, deleting 7 gives s 0, last 9, tab [9,3], map[9] = 0
    // and n 2; map[7] keeps 0.
    const int last = tab[n - 1];
    if (last < 0 || last >= N) return false;  // a foreign entry: never write outside the map
    tab[s] = last;
    if (tab2) (*tab2)[s] = (*tab2)[n - 1];
    // When pos is itself in the last slot, last equals pos and this write leaves map[pos]
    // unchanged.
    map[last] = s;
    --n;
    return true;
}

} // namespace

// ---------------------------------------------------------------- coordinates of a mask

bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py)
{
    Resize(C, I.W, I.H);
    ListsXY(I, FillMap(I.data, C.data, Count(I)), px, py);
    return true;
}

bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py)
{
    ListsXY(I, CountNonZero(I.data, Count(I)), px, py);
    return true;
}

bool TransformToCoord(const F2DTModel<uchar>& I, F2DTModel<int>& C, FDTModel<Pt<int>>& p)
{
    Resize(C, I.W, I.H);
    ListPt(I.data, I.W, I.H, 1, FillMap(I.data, C.data, Count(I)), p);
    return true;
}

bool TransformToCoord(const F2DTModel<uchar>& I, FDTModel<Pt<int>>& p)
{
    ListPt(I.data, I.W, I.H, 1, CountNonZero(I.data, Count(I)), p);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<int>& px, FDTModel<int>& py,
                      FDTModel<int>& pz)
{
    Resize(C, I.W, I.H, I.Z);
    ListsXYZ(I, FillMap(I.data, C.data, Count(I)), px, py, pz);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz)
{
    ListsXYZ(I, CountNonZero(I.data, Count(I)), px, py, pz);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, F3DTModel<int>& C, FDTModel<Pt<int>>& p)
{
    Resize(C, I.W, I.H, I.Z);
    ListPt(I.data, I.W, I.H, I.Z, FillMap(I.data, C.data, Count(I)), p);
    return true;
}

bool TransformToCoord(const F3DTModel<uchar>& I, FDTModel<Pt<int>>& p)
{
    ListPt(I.data, I.W, I.H, I.Z, CountNonZero(I.data, Count(I)), p);
    return true;
}

// ---------------------------------------------------------------- re-centring

bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, int cx, int cy)
{
    // The lengths are compared before any entry moves, so a refusal leaves both lists as they
    // were.
    if (px.W != py.W) return false;
    for (int i = 0; i < px.W; ++i) {
        px[i] = WrapSub(px[i], cx);
        py[i] = WrapSub(py[i], cy);
    }
    return true;
}

bool CorrectFromCenter(FDTModel<int>& px, FDTModel<int>& py, FDTModel<int>& pz, int cx, int cy, int cz)
{
    if (px.W != py.W || px.W != pz.W) return false;
    for (int i = 0; i < px.W; ++i) {
        px[i] = WrapSub(px[i], cx);
        py[i] = WrapSub(py[i], cy);
        pz[i] = WrapSub(pz[i], cz);
    }
    return true;
}

bool CorrectFromCenter(FDTModel<Pt<int>>& P, Pt<int> Pc)
{
    for (int i = 0; i < P.W; ++i) {
        // The difference is a vector; its three components are rebuilt into a point.
        const Ve<int> d = P[i] - Pc;
        P[i] = Pt<int>(d.vx, d.vy, d.vz);
    }
    return true;
}

// ---------------------------------------------------------------- position list

bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int pos)
{
    // W is widened before the multiply; tab2 is null, so the 0 passed as the value is never
    // stored.
    return AddPos(tab, nullptr, tabrealsize, I.data, static_cast<i64>(I.W) * I.H, pos, 0);
}

bool AddPosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int pos)
{
    return AddPos(tab, nullptr, tabrealsize, I.data, I.W * I.H * I.Z, pos, 0);
}

bool AddPosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int pos,
                 int valtab2)
{
    return AddPos(tab, &tab2, tabrealsize, I.data, I.W * I.H * I.Z, pos, valtab2);
}

bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F2DTModel<int>& I, int _pos)
{
    return DeletePos(tab, nullptr, tabrealsize, I.data, static_cast<i64>(I.W) * I.H, _pos);
}

bool DeletePosition(FDTModel<int>& tab, int& tabrealsize, F3DTModel<int>& I, int _pos)
{
    return DeletePos(tab, nullptr, tabrealsize, I.data, I.W * I.H * I.Z, _pos);
}

bool DeletePosition(FDTModel<int>& tab, FDTModel<int>& tab2, int& tabrealsize, F3DTModel<int>& I, int _pos)
{
    return DeletePos(tab, &tab2, tabrealsize, I.data, I.W * I.H * I.Z, _pos);
}

} // namespace lumen
