// Block matching: for each reference block of one row of reference blocks, the
// blocks of its search window closest to it, nearest first, the reference
// block itself always first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace lumen::detail {

/// Top-left corner of a block.
struct BlockPos {
    int y = 0, x = 0;
};

/// What to look for: block size, search window (odd, centred on the
/// reference block and cut at the image edges), most blocks kept, and the
/// largest accepted distance as a sum of squared differences over the block.
struct MatchSettings {
    int N = 8;
    int window = 39;
    int maxBlocks = 16;
    float maxDistance = 0;
};

/// The groups found for one row of reference blocks: group r holds
/// count[r] positions at pos[r * maxBlocks ...].
struct MatchRow {
    std::vector<BlockPos> pos;
    std::vector<int> count;
};

/// Work space reused between rows.
struct MatchScratch {
    std::vector<float> dist;     // reference x window*window distances
    std::vector<float> colsum;   // per pixel column
    std::vector<std::pair<float, int>> cand;
};

/// Matches every reference block (yr, xs[r]) against the blocks of its search
/// window in a W x H image by the squared distance between pixels.
void MatchBlocksPixels(const float* image, int W, int H, int yr, const std::vector<int>& xs,
                       const MatchSettings& s, MatchRow& out, MatchScratch& scratch);

/// Most hint positions SelectMatches looks at.
inline constexpr int kMaxHint = 64;

/// Keeps, from the distances of one reference block to the offsets of its
/// window (dist[(dy + h) * window + dx + h], h = window / 2; +infinity where
/// no block lies), those within s.maxDistance, nearest first with ties taken
/// in window order, the reference block itself first; at most s.maxBlocks.
/// `hint` (optional): block positions likely near the reference, such as a
/// neighbouring reference's group; they only speed the search up, the blocks
/// kept are the same with or without them.
int SelectMatches(const float* dist, int yr, int xr, const MatchSettings& s, BlockPos* out,
                  std::vector<std::pair<float, int>>& cand, const BlockPos* hint = nullptr, int nhint = 0);

// SelectMatches, inline so that the vector kernels that call it compile it for
// their own instruction set.
inline int SelectMatchesInline(const float* dist, int yr, int xr, const MatchSettings& s, BlockPos* out,
                               std::vector<std::pair<float, int>>& cand, const BlockPos* hint, int nhint)
{
    const int h = s.window / 2;
    const int centre = h * s.window + h;
    const int nOff = s.window * s.window;
    const int cap = s.maxBlocks - 1;
    // The nearest `cap` offsets, kept sorted by distance then window order: an
    // offset scanned later replaces a kept one only when strictly nearer.
    cand.resize(static_cast<std::size_t>(std::max(cap, 0)));
    std::pair<float, int>* best = cand.data();
    int n = 0;
    float worst = s.maxDistance;
    // The offsets are split into at most kSets strided sets (set c holds
    // c, c + sets, c + 2 sets, ...). The cap-th smallest of the sets' minima
    // bounds the distance of the last block kept (cap sets hold a block at
    // least that near), so the scan starts from it: far blocks are never
    // inserted, and a chunk of offsets with nothing within the bound is
    // skipped after one vectorised comparison. The blocks kept are the same.
    constexpr int chunk = 16, kSets = 96;
    const int sets = std::min(kSets, nOff);
    // A neighbouring reference's group usually holds blocks near this one
    // too: the cap-th smallest distance of cap of them that lie in this window
    // also bounds the last block kept, for cap look-ups; the tighter of the
    // two bounds is used.
    if (cap > 0 && hint != nullptr && nhint >= cap) {
        float hd[kMaxHint];
        int m = 0;
        for (int i = 0; i < nhint && m < kMaxHint; ++i) {
            const int dy = hint[i].y - yr, dx = hint[i].x - xr;
            if (dy < -h || dy > h || dx < -h || dx > h || (dy == 0 && dx == 0)) continue;
            const float d = dist[(dy + h) * s.window + dx + h];
            if (d <= worst) hd[m++] = d;
        }
        if (m >= cap) {
            std::nth_element(hd, hd + cap - 1, hd + m);
            worst = hd[cap - 1];
        }
    }
    if (cap > 0 && sets >= cap) {
        float mins[kSets];
        for (int c = 0; c < sets; ++c) mins[c] = std::numeric_limits<float>::infinity();
        int o0 = 0;
        for (; o0 + sets <= nOff; o0 += sets)
            for (int c = 0; c < sets; ++c) mins[c] = dist[o0 + c] < mins[c] ? dist[o0 + c] : mins[c];
        for (int c = 0; o0 + c < nOff; ++c) mins[c] = dist[o0 + c] < mins[c] ? dist[o0 + c] : mins[c];
        // The reference itself is not a candidate: its set's minimum without it.
        float m = std::numeric_limits<float>::infinity();
        for (int o = centre % sets; o < nOff; o += sets)
            if (o != centre) m = dist[o] < m ? dist[o] : m;
        mins[centre % sets] = m;
        std::nth_element(mins, mins + cap - 1, mins + sets);
        if (mins[cap - 1] < worst) worst = mins[cap - 1];
    }
    for (int o0 = 0; o0 < nOff && cap > 0; o0 += chunk) {
        const int o1 = std::min(nOff, o0 + chunk);
        // Offsets of the chunk within the bound, as bits, visited in order.
        unsigned mask = 0;
        if (o1 - o0 == chunk) {
            for (int q = 0; q < chunk; ++q) mask |= dist[o0 + q] <= worst ? 1u << q : 0u;
        } else {
            for (int q = 0; q < o1 - o0; ++q) mask |= dist[o0 + q] <= worst ? 1u << q : 0u;
        }
        for (; mask != 0; mask &= mask - 1) {
            const int o = o0 + __builtin_ctz(mask);
            const float d = dist[o];
            if (!(d <= worst) || o == centre) continue;
            if (n == cap) {
                if (d == worst) continue;
                --n;
            }
            int i = n;
            while (i > 0 && best[i - 1].first > d) {
                best[i] = best[i - 1];
                --i;
            }
            best[i] = {d, o};
            ++n;
            if (n == cap) worst = best[n - 1].first;
        }
    }
    out[0] = BlockPos{yr, xr};
    for (int i = 0; i < n; ++i) {
        const int o = best[i].second;
        out[i + 1] = BlockPos{yr + o / s.window - h, xr + o % s.window - h};
    }
    return n + 1;
}

} // namespace lumen::detail
