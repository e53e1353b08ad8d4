// Block matching: for each reference block of one row of reference blocks, the
// blocks of its search window closest to it, nearest first, the reference
// block itself always first.
#pragma once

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

/// Keeps, from the distances of one reference block to the offsets of its
/// window (dist[(dy + h) * window + dx + h], h = window / 2; +infinity where
/// no block lies), those within s.maxDistance, nearest first with ties taken
/// in window order, the reference block itself first; at most s.maxBlocks.
int SelectMatches(const float* dist, int yr, int xr, const MatchSettings& s, BlockPos* out,
                  std::vector<std::pair<float, int>>& cand);

} // namespace lumen::detail
