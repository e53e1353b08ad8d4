/*
 * Draws and measures UTF-8 text in a Bitmap, using fontconfig to choose a font file and FreeType
 * to render grey-level coverage masks. DrawString and MeasureString both ask the process-wide
 * FontCache for a Layout. To build it, the text is decoded to code points and the cache finds or
 * opens the Face for the font's family, size and style. Each code point's Glyph is rendered once
 * and kept in that face, and is placed relative to the top-left of the text box, line by line.
 * DrawString then clips each placed glyph to the bitmap and blends the brush colour into every
 * covered pixel according to the bitmap's pixel format.
 */
#include "lumen/display/text_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

namespace lumen {

namespace {

// ------------------------------------------------------------ UTF-8

constexpr char32_t kReplacement = 0xFFFD;

// Code points of s; a byte that does not start a well-formed sequence (bad
// lead, missing or bad continuation, overlong form, surrogate, beyond
// U+10FFFF) gives one U+FFFD and decoding resumes at the next byte.
std::vector<char32_t> DecodeUtf8(std::string_view s)
{
    std::vector<char32_t> out;
    // Never more code points than bytes, since each step consumes at least one byte.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        int len = 0;
        char32_t cp = 0, min = 0;
        // ASCII passes straight through; a byte matching none of the lead patterns (a stray
        // continuation byte, or 0xF8 and above) leaves len at 0 and becomes U+FFFD below.
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        // A sequence cut off by the end of the input fails here, so each of its remaining bytes
        // yields its own U+FFFD as decoding resumes one byte later.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned b = p[i + k];
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms by the minimum for the length: for example C0 80 decodes to 0,
        // below min 0x80, so it becomes U+FFFD instead of NUL.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(cp);
            i += static_cast<std::size_t>(len);
        } else {
            out.push_back(kReplacement);
            ++i;
        }
    }
    return out;
}

// ------------------------------------------------------------ font cache

struct Glyph {
    FT_UInt index = 0;
    int left = 0, top = 0;  // bitmap offset from the pen position on the baseline (top upwards)
    int width = 0, rows = 0;
    // The advance is kept in 26.6 so that Lay can accumulate fractional advances and round only
    // when placing each glyph.
    FT_Pos advance = 0;  // 26.6 pixels
    std::vector<std::uint8_t> coverage;
};

struct Face {
    FT_Face face = nullptr;
    bool embolden = false, oblique = false;
    int ascender = 0;    // pixels above the baseline
    int lineHeight = 0;  // pixels
    // Keyed by code point; a glyph that failed to load or render is cached too, with zero size, so
    // it is never retried.
    std::unordered_map<char32_t, std::shared_ptr<const Glyph>> glyphs;
};

struct PlacedGlyph {
    // Shared with the face's glyph table, so DrawString can read the coverage after the cache lock
    // is released.
    std::shared_ptr<const Glyph> glyph;
    int x = 0, y = 0;  // pixel of the glyph bitmap's top-left, relative to the layout box
};

struct Layout {
    std::vector<PlacedGlyph> glyphs;
    int width = 0, height = 0;
};

bool WantsBold(FontStyle s) { return s == FontStyle::Bold || s == FontStyle::BoldItalic; }
bool WantsItalic(FontStyle s) { return s == FontStyle::Italic || s == FontStyle::BoldItalic; }

// All FreeType and fontconfig calls go through this cache, under its lock.
class FontCache {
public:
    static FontCache& Instance()
    {
        static FontCache cache;
        return cache;
    }

    Layout Lay(std::string_view s, const Font& font)
    {
        Layout out;
        // Decoding happens before the lock is taken, so only the FreeType work is serialised.
        const std::vector<char32_t> text = DecodeUtf8(s);
        std::lock_guard<std::mutex> lock(mu_);
        Face* f = FaceFor(font);
        if (!f) return out;
        // line and lines differ only in use: line picks the baseline, while lines counts rows for
        // the height, and starts at 1 so that an empty string still measures one line high.
        int line = 0;
        FT_Pos pen = 0;
        FT_UInt prev = 0;
        int lines = 1;
        int width = 0;
        for (char32_t cp : text) {
            if (cp == U'\n') {
                // A line's width rounds its pen up to whole pixels: a pen of 100 (1.5625 px) gives
                // (163 >> 6) = 2.
                width = std::max(width, static_cast<int>((pen + 63) >> 6));
                pen = 0;
                // Clearing prev stops kerning from pairing the last glyph of one line with the
                // first of the next.
                prev = 0;
                ++line;
                ++lines;
                continue;
            }
            // A carriage return is skipped without clearing prev, so the glyphs on either side of
            // it are still kerned as a pair.
            if (cp == U'\r') continue;
            std::shared_ptr<const Glyph> g = GlyphFor(*f, cp);
            if (!g) continue;
            // Glyph index 0 is the face's missing-glyph slot, so pairs involving it are not
            // kerned.
            if (prev && g->index && FT_HAS_KERNING(f->face)) {
                FT_Vector k;
                if (FT_Get_Kerning(f->face, prev, g->index, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
            }
            // Glyph origins round to the nearest pixel: a pen of 100 (1.5625 px) gives (132 >> 6)
            // = 2.
            const int px = static_cast<int>((pen + 32) >> 6);
            const int baseline = line * f->lineHeight + f->ascender;
            // The bitmap top is above the baseline by g->top pixels, and layout y grows downwards.
            // Glyphs without pixels, such as spaces, still advance the pen but are not placed.
            if (g->width > 0 && g->rows > 0) out.glyphs.push_back({g, px + g->left, baseline - g->top});
            pen += g->advance;
            prev = g->index;
        }
        width = std::max(width, static_cast<int>((pen + 63) >> 6));
        out.width = width;
        out.height = lines * f->lineHeight;
        return out;
    }

private:
    FontCache()
    {
        // A null library makes FaceFor return null, so every layout is empty with zero size.
        if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
        config_ = FcInitLoadConfigAndFonts();
    }
    ~FontCache()
    {
        for (auto& [key, f] : faces_)
            if (f && f->face) FT_Done_Face(f->face);
        if (lib_) FT_Done_FreeType(lib_);
        if (config_) FcConfigDestroy(config_);
    }

    // The font file and face index fontconfig offers for a family and style.
    bool Match(const std::string& family, FontStyle style, double points, std::string& file, int& index)
    {
        if (!config_) return false;
        FcPattern* pat = FcPatternCreate();
        if (!pat) return false;
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, WantsBold(style) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, WantsItalic(style) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddDouble(pat, FC_SIZE, points);
        FcPatternAddDouble(pat, FC_DPI, 96.0);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // Configuration and default substitution must both run on the pattern before FcFontMatch;
        // without them, aliases such as "sans-serif" and defaults such as the hinting settings are
        // not filled in.
        FcConfigSubstitute(config_, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, pat, &result);
        bool ok = false;
        if (match) {
            FcChar8* path = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
                file = reinterpret_cast<const char*>(path);
                index = 0;
                // If the match carries no face index, index keeps the 0 set just above.
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                ok = true;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
        return ok;
    }

    // Opens the face for a font at its size, or returns null.
    std::unique_ptr<Face> Open(const std::string& file, int index, const Font& font)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(lib_, file.c_str(), index, &face) != 0) return nullptr;
        // Sizes in 26.6 points, kept within what FreeType accepts.
        const double pt = std::clamp(static_cast<double>(font.SizeInPoints), 1.0 / 64.0, 8192.0);
        const FT_F26Dot6 size = std::max<FT_F26Dot6>(1, static_cast<FT_F26Dot6>(std::lround(pt * 64.0)));
        // Outline fonts take the char size at 96 dpi (9.75 pt is 624 in 26.6, giving 13 pixels).
        // If that fails, a bitmap-only face falls back to its first fixed strike, and a face with
        // neither is closed and rejected.
        if (FT_Set_Char_Size(face, 0, size, 96, 96) != 0 &&
            (face->num_fixed_sizes <= 0 || FT_Select_Size(face, 0) != 0)) {
            FT_Done_Face(face);
            return nullptr;
        }
        auto f = std::make_unique<Face>();
        f->face = face;
        // Synthesis is requested only when the chosen face does not already carry that style, so a
        // real bold face is never emboldened twice.
        f->embolden = WantsBold(font.Style) && !(face->style_flags & FT_STYLE_FLAG_BOLD);
        f->oblique = WantsItalic(font.Style) && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
        const FT_Size_Metrics& m = face->size->metrics;
        // Both ascender and descender round up, so the line height covers the full extent of the
        // face metrics.
        f->ascender = static_cast<int>((m.ascender + 63) >> 6);
        const int descender = static_cast<int>((-m.descender + 63) >> 6);
        f->lineHeight = std::max(1, f->ascender + descender);
        return f;
    }

    Face* FaceFor(const Font& font)
    {
        if (!lib_) return nullptr;
        // Written as a negated comparison so that NaN sizes are rejected along with zero and
        // negative ones.
        if (!(font.SizeInPoints > 0.0f)) return nullptr;
        // The size part of the key is the 26.6 size, clamped the way Open clamps it, so sizes that
        // render identically share one face.
        const auto key = std::make_tuple(font.Family, std::lround(std::min(font.SizeInPoints, 8192.0f) * 64.0f),
                                         static_cast<int>(font.Style));
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second.get();
        std::unique_ptr<Face> f;
        std::string file;
        int index = 0;
        if (Match(font.Family, font.Style, font.SizeInPoints, file, index)) f = Open(file, index, font);
        // If the requested family cannot be opened, the default sans-serif match is tried with the
        // same style and size.
        if (!f && Match("sans-serif", font.Style, font.SizeInPoints, file, index)) f = Open(file, index, font);
        Face* raw = f.get();
        // Storing a null face means a font that cannot be found costs fontconfig only once; later
        // calls return null from the lookup above.
        faces_.emplace(key, std::move(f));  // a failed lookup is remembered too
        return raw;
    }

    std::shared_ptr<const Glyph> GlyphFor(Face& f, char32_t cp)
    {
        auto it = f.glyphs.find(cp);
        if (it != f.glyphs.end()) return it->second;
        auto g = std::make_shared<Glyph>();
        g->index = FT_Get_Char_Index(f.face, cp);
        if (FT_Load_Glyph(f.face, g->index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0) {
            FT_GlyphSlot slot = f.face->glyph;
            if (f.embolden) FT_GlyphSlot_Embolden(slot);
            if (f.oblique) FT_GlyphSlot_Oblique(slot);
            // Bitmap-format glyphs from fixed strikes are already rendered; outlines are
            // rasterised in normal anti-aliased mode.
            if (slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& b = slot->bitmap;
                g->advance = slot->advance.x;
                // Other pixel modes keep only the advance, so they take up space but draw nothing.
                if (b.pixel_mode == FT_PIXEL_MODE_GRAY || b.pixel_mode == FT_PIXEL_MODE_MONO) {
                    g->left = slot->bitmap_left;
                    g->top = slot->bitmap_top;
                    g->width = static_cast<int>(b.width);
                    g->rows = static_cast<int>(b.rows);
                    g->coverage.resize(static_cast<std::size_t>(g->width) * static_cast<std::size_t>(g->rows));
                    const int pitch = std::abs(b.pitch);
                    for (int y = 0; y < g->rows; ++y) {
                        // A negative pitch stores the rows bottom-up.
                        const int sr = b.pitch >= 0 ? y : g->rows - 1 - y;
                        const unsigned char* src = b.buffer + static_cast<std::ptrdiff_t>(sr) * pitch;
                        std::uint8_t* dst = g->coverage.data() + static_cast<std::size_t>(y) * g->width;
                        for (int x = 0; x < g->width; ++x) {
                            // One bit per pixel, most significant bit leftmost; for example x = 10
                            // tests bit 0x20 of byte 1.
                            if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                            else if (b.num_grays == 256 || b.num_grays <= 1)
                                dst[x] = src[x];
                            else
                                dst[x] = static_cast<std::uint8_t>(src[x] * 255 / (b.num_grays - 1));
                        }
                    }
                }
            }
        }
        // Once shared, a glyph is never modified, so readers outside the lock see stable coverage.
        std::shared_ptr<const Glyph> shared = std::move(g);
        f.glyphs.emplace(cp, shared);
        return shared;
    }

    std::mutex mu_;
    FT_Library lib_ = nullptr;
    FcConfig* config_ = nullptr;
    std::map<std::tuple<std::string, long, int>, std::unique_ptr<Face>> faces_;
};

// ------------------------------------------------------------ blending

inline std::uint8_t Over(int src, int dst, int a)
{
    // Adding 127 before dividing by 255 rounds to the nearest value: src 255, dst 0, a 128 gives
    // 32767 / 255 = 128.
    return static_cast<std::uint8_t>((src * a + dst * (255 - a) + 127) / 255);
}

// Blends colour c with weight a (0 ... 255) over the pixel at p.
void BlendPixel(std::uint8_t* p, PixelFormat f, const Color& c, int a)
{
    switch (f) {
    case PixelFormat::Bgr24:
    case PixelFormat::Bgr32:
        p[0] = Over(c.B, p[0], a);
        p[1] = Over(c.G, p[1], a);
        p[2] = Over(c.R, p[2], a);
        break;
    case PixelFormat::Rgb24:
        p[0] = Over(c.R, p[0], a);
        p[1] = Over(c.G, p[1], a);
        p[2] = Over(c.B, p[2], a);
        break;
    case PixelFormat::Pbgra32:  // premultiplied: every byte, alpha included, blends alike
        p[0] = Over(c.B, p[0], a);
        p[1] = Over(c.G, p[1], a);
        p[2] = Over(c.R, p[2], a);
        p[3] = Over(255, p[3], a);
        break;
    case PixelFormat::Bgra32: {
        // Straight-alpha source-over: the result alpha is a plus the destination alpha weighted by
        // (255 - a), and each channel is the alpha-weighted mean of source and destination divided
        // by that alpha.
        const int da = p[3];
        const int outA = a + (da * (255 - a) + 127) / 255;
        // A zero result alpha is possible only when both a and da are 0; the pixel is left as it
        // is instead of dividing by zero.
        if (outA == 0) break;
        auto ch = [&](int s, int d) {
            const int num = s * a * 255 + d * da * (255 - a);
            // Over a transparent pixel (da 0), outA equals a and each channel becomes exactly the
            // brush colour s.
            return static_cast<std::uint8_t>(std::min(255, (num + outA * 255 / 2) / (outA * 255)));
        };
        p[0] = ch(c.B, p[0]);
        p[1] = ch(c.G, p[1]);
        p[2] = ch(c.R, p[2]);
        p[3] = static_cast<std::uint8_t>(outA);
        break;
    }
    case PixelFormat::Gray8:
        // Grey is the unweighted mean of the brush's three channels.
        p[0] = Over((c.R + c.G + c.B) / 3, p[0], a);
        break;
    default:
        break;
    }
}

int BytesPerPixelDrawn(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Bgr24:
    case PixelFormat::Rgb24:
        return 3;
    case PixelFormat::Bgr32:
    case PixelFormat::Bgra32:
    case PixelFormat::Pbgra32:
        return 4;
    case PixelFormat::Gray8:
        return 1;
    default:
        // Zero marks a format that DrawString does not draw into.
        return 0;
    }
}

int RoundToPixel(float v)
{
    // NaN is the only value unequal to itself, and it maps to 0.
    if (!(v == v)) return 0;
    // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. The clamp keeps the cast to int in
    // range for infinities and huge values.
    const double r = std::floor(static_cast<double>(v) + 0.5);
    return static_cast<int>(std::clamp(r, -1.0e9, 1.0e9));
}

} // namespace

void Graphics::DrawString(std::string_view s, const Font& font, const SolidBrush& brush, float x, float y)
{
    Bitmap& b = *bmp_;
    const int bpp = BytesPerPixelDrawn(b.Format);
    // A zero-alpha brush, an empty bitmap or an unhandled format returns before any font work is
    // done.
    if (bpp == 0 || b.Width <= 0 || b.Height <= 0 || brush.color.A == 0) return;
    if (static_cast<std::size_t>(b.Stride) * static_cast<std::size_t>(b.Height) > b.Bits.size()) return;
    const Layout layout = FontCache::Instance().Lay(s, font);
    // Held in long long so that adding the glyph offsets to origins near the clamp of plus or
    // minus 1e9 cannot overflow int.
    const long long ox = RoundToPixel(x), oy = RoundToPixel(y);
    const int alpha = brush.color.A;
    for (const PlacedGlyph& pg : layout.glyphs) {
        const Glyph& g = *pg.glyph;
        const long long gx = ox + pg.x, gy = oy + pg.y;
        // The visible columns are [x0, x1) of the glyph bitmap, clipped to the bitmap's edges. A
        // glyph lying wholly outside gives x1 <= x0 (or y1 <= y0), and the loops do nothing.
        const int x0 = static_cast<int>(std::max<long long>(0, -gx));
        const int x1 = static_cast<int>(std::min<long long>(g.width, b.Width - gx));
        const int y0 = static_cast<int>(std::max<long long>(0, -gy));
        const int y1 = static_cast<int>(std::min<long long>(g.rows, b.Height - gy));
        for (int r = y0; r < y1; ++r) {
            std::uint8_t* row = b.Row(static_cast<int>(gy + r));
            const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(r) * g.width;
            for (int c = x0; c < x1; ++c) {
                if (cov[c] == 0) continue;
                // Coverage is scaled by the brush alpha with rounding: full coverage at alpha 128
                // gives (32640 + 127) / 255 = 128.
                const int a = (cov[c] * alpha + 127) / 255;
                BlendPixel(row + static_cast<std::ptrdiff_t>(gx + c) * bpp, b.Format, brush.color, a);
            }
        }
    }
}

TextSize Graphics::MeasureString(std::string_view s, const Font& font) const
{
    // Measuring builds the same layout as drawing, so the size matches the drawn box without
    // touching the bitmap.
    const Layout layout = FontCache::Instance().Lay(s, font);
    return TextSize{layout.width, layout.height};
}

} // namespace lumen
