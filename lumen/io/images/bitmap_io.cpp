/*
 * Reads image files into bitmaps and 8-bit planes, reads folders of images into grey volumes,
 * writes planes and volumes as BMP or PNG files, and pipes a grey image to a clipboard tool. Every
 * read goes through DecodeFileDirect. It checks the first eight bytes and sends TIFF files to the
 * page reader and PNG files to the streaming decoder; any other file is read whole and given to
 * the generic decoder. Most file-name functions wrap the bitmap-based conversions of the same
 * names, adding existence checks and turning exceptions into false or empty results. The BmpToF2UC
 * pair is the exception and lets decode errors propagate. The clipboard path finds wl-copy or
 * xclip on PATH and spawns it directly, with the PNG bytes on its standard input.
 */
#include "lumen/io/images/bitmap_io.hpp"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "lumen/arrays/detail/bitmap_pixels.hpp"
#include "lumen/io/codecs/detail/image_codecs.hpp"
#include "lumen/io/codecs/detail/tiff_pages.hpp"
#include "lumen/io/detail/regular_file.hpp"

// The process environment, handed unchanged to the spawned clipboard tool.
extern char** environ;

namespace lumen {

namespace fs = std::filesystem;

namespace {

using detail::ColourStep;
using detail::Mean3;
using detail::SameSize;
using detail::WellFormed;

// Only regular files count, so folders, FIFOs and devices are reported as missing by every reader
// here.
bool FileExists(const std::string& fn) { return detail::IsRegularFile(fn); }

// Bitmap a decoded file gives directly (no TIFF re-encoding step: a TIFF goes
// through the TIFF codec, which gives the same layouts).
std::optional<Bitmap> DecodeFileDirect(const std::string& fn, bool throwOnError)
{
    detail::RegularFile file;
    if (file.Open(fn) != detail::FileOpen::Ok) {
        // Error() is the open failure's errno; zero falls back to EIO so the exception never
        // carries a success code.
        if (throwOnError) throw std::system_error(file.Error() ? file.Error() : EIO, std::generic_category(), "cannot read " + fn);
        return std::nullopt;
    }
    // A TIFF file is read in place (it may hold many pages; only the first is
    // wanted), a PNG file block by block, the others whole.
    std::uint8_t head[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // n may be below 8 for a short file; each Matches call is given the real count, so only the
    // bytes present are judged.
    const std::size_t n = file.ReadAt(head, sizeof head, 0);
    if (detail::TiffCodec().Matches(head, n)) {
        std::optional<Bitmap> b;
        try {
            // The TIFF reader opens the file again through ReopenPath rather than reading through
            // the handle opened here.
            std::unique_ptr<detail::TiffReader> r = detail::TiffReader::OpenFile(file.ReopenPath());
            if (r && r->PageCount() >= 1) {
                r->SetPage(0);
                b = detail::ReadPageThroughPng(*r);
            }
        } catch (const std::runtime_error&) {
            // Decoder failures inside the TIFF reader become an empty result here, so the
            // throwOnError choice below decides what the caller sees.
            b.reset();
        }
        if (!b && throwOnError) throw std::runtime_error("cannot decode image file " + fn);
        return b;
    }
    if (detail::PngCodec().Matches(head, n)) {
        std::optional<Bitmap> b = detail::PngDecodeFile(file);
        if (!b && throwOnError) throw std::runtime_error("cannot decode image file " + fn);
        return b;
    }
    std::vector<std::uint8_t> bytes;
    if (!file.ReadAll(bytes)) {
        if (throwOnError) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot read " + fn);
        return std::nullopt;
    }
    std::optional<Bitmap> b = detail::DecodeImage(bytes.data(), bytes.size());
    if (!b && throwOnError) throw std::runtime_error("cannot decode image file " + fn);
    return b;
}

} // namespace

// ------------------------------------------------------------------ reading

std::optional<Bitmap> GetBitmap(const std::string& fnIN)
{
    // Checked first so a missing file gives none without constructing any exception.
    if (!FileExists(fnIN)) return std::nullopt;
    try {
        // TIFF files give their first page re-encoded as PNG; the TIFF codec
        // does that, the others decode directly.
        return DecodeFileDirect(fnIN, false);
    } catch (const std::bad_alloc&) {
        // Memory exhaustion on a huge image and every runtime_error from decoding both become
        // none; other exception types still propagate.
        return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

bool BmpToF2UC(const std::string& fnIN, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
               F2DTModel<uchar>& IB)
{
    // throwOnError is true, so past this call b always holds a bitmap and the dereference below
    // needs no check.
    if (!FileExists(fnIN)) return false;
    const std::optional<Bitmap> b = DecodeFileDirect(fnIN, true);
    return BmpToF2UC(*b, IM, IR, IG, IB);
}

bool BmpToF2UC(const std::string& fnIN, F2DTModel<uchar>& IM)
{
    // Scratch colour planes that are filled and then discarded; only IM reaches the caller.
    F2DTModel<uchar> IR, IG, IB;
    return BmpToF2UC(fnIN, IM, IR, IG, IB);
}

bool BitmapToF2UC(const std::string& fn, F2DTModel<uchar>& IM, F2DTModel<uchar>& IR, F2DTModel<uchar>& IG,
                  F2DTModel<uchar>& IB, bool& isrgb)
{
    // Cleared first so every false return leaves it false.
    isrgb = false;
    if (!FileExists(fn)) return false;
    std::optional<Bitmap> b;
    try {
        b = DecodeFileDirect(fn, false);
    } catch (const std::runtime_error&) {
        return false;
    }
    if (!b) return false;
    // step is the byte stride of a colour pixel and zero for other layouts; with zero only indexed
    // layouts carry on, so grey 16-bit or float images fail here before any plane is resized.
    const int step = ColourStep(b->Format);
    if (step == 0 && !IsIndexed(b->Format)) return false;
    const int W = b->Width, H = b->Height;
    // Resizing happens only after every check has passed, so failing calls leave the planes
    // untouched.
    Resize(IR, W, H);
    Resize(IG, W, H);
    Resize(IB, W, H);
    Resize(IM, W, H);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* s = b->Row(y);
        for (int x = 0; x < W; ++x) {
            if (step) {
                const std::uint8_t* p = s + step * x;
                IR(y, x) = p[0];
                IG(y, x) = p[1];
                IB(y, x) = p[2];
                IM(y, x) = Mean3(p[1], p[2], p[0]);
            } else if (b->Format == PixelFormat::Indexed8) {
                IR(y, x) = IG(y, x) = IB(y, x) = IM(y, x) = s[x];
            } else {  // 1-bit: set bits become 255
                // Bits are packed most significant first: for x = 10 the byte is s[1] and the bit
                // is 7 - 2 = 5; the palette is not consulted.
                const uchar v = (s[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                IR(y, x) = IG(y, x) = IB(y, x) = IM(y, x) = v;
            }
        }
    }
    // Indexed and 1-bit images report false here even though all four planes were filled.
    isrgb = step != 0;
    return true;
}

bool BmpToV2UC(const std::string& fnIN, V2UC& IM, V2UC& IR, V2UC& IG, V2UC& IB)
{
    const std::optional<Bitmap> b = GetBitmap(fnIN);
    if (!b) return false;
    return BmpToV2UC(*b, IM, IR, IG, IB);
}

V2UC BmpToV2UC(const std::string& fnIN, int chan)
{
    V2UC IM, IR, IG, IB;
    // Any failure returns an empty plane, whatever chan asked for.
    if (!BmpToV2UC(fnIN, IM, IR, IG, IB)) return V2UC();
    switch (chan) {
    case 0: return IB;
    case 1: return IG;
    case 2: return IR;
    default: return IM;
    }
}

std::unique_ptr<int[]> BmpToI(const std::string& fnIN, int& W, int& H)
{
    const std::optional<Bitmap> b = GetBitmap(fnIN);
    if (!b) return nullptr;
    return BmpToI(*b, W, H);
}

V3UC BmpListToV3UC(const std::string& __dir)
{
    try {
        // The last path component is dropped: "data/slice.bmp" reads folder "data", and a bare
        // name reads the current directory.
        fs::path folder = fs::path(__dir).parent_path();
        if (folder.empty()) folder = ".";
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string ext = e.path().extension().string();
            // Extensions are compared case-sensitively, so ".BMP" and ".Tif" files are ignored.
            if (ext == ".TIF" || ext == ".bmp" || ext == ".tif") names.push_back(e.path());
        }
        // Sorted names give the plane order of the numbered series V3UCToBmpList writes.
        std::sort(names.begin(), names.end());
        V3UC vol;
        std::size_t W = 0, H = 0;
        for (const fs::path& p : names) {
            // Channel 3 falls to the default case and yields the grey plane.
            V2UC img = BmpToV2UC(p.string(), 3);
            // One unreadable image empties the whole result instead of leaving a gap in the stack.
            if (img.empty()) return V3UC();
            // The first image fixes W and H; each later one must match exactly.
            if (vol.empty()) {
                W = img[0].size();
                H = img.size();
                if (W == 0 || H == 0) return V3UC();
            } else if (img.size() != H || img[0].size() != W) {
                return V3UC();
            }
            vol.push_back(std::move(img));
        }
        return vol;
    } catch (const std::exception&) {
        return V3UC();
    }
}

// ------------------------------------------------------------------ writing

bool F2UCToBmp(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB,
               const std::string& fn)
{
    // The size checks run before any encoding, so bad planes never create a file.
    if (!SameSize(TR, TG) || !SameSize(TR, TB) || TR.W <= 0 || TR.H <= 0) return false;
    try {
        // The in-memory F2UCToBmp builds the colour bitmap; errors thrown from it or from the
        // codec become false.
        return detail::EncodeImageFile(F2UCToBmp(TR, TG, TB), detail::BmpCodec(), fn);
    } catch (const std::exception&) {
        return false;
    }
}

bool F2UCToBmp(const F2DTModel<uchar>& TR, const std::string& fn)
{
    if (TR.W <= 0 || TR.H <= 0) return false;
    try {
        return detail::EncodeImageFile(F2UCToBmp(TR), detail::BmpCodec(), fn);
    } catch (const std::exception&) {
        return false;
    }
}

bool F2UCToPng(const F2DTModel<uchar>& TR, const F2DTModel<uchar>& TG, const F2DTModel<uchar>& TB,
               const std::string& fn)
{
    if (!SameSize(TR, TG) || !SameSize(TR, TB) || TR.W <= 0 || TR.H <= 0) return false;
    try {
        // Builds the same bitmap as the BMP writer and hands it to the PNG codec instead.
        return detail::EncodeImageFile(F2UCToBmp(TR, TG, TB), detail::PngCodec(), fn);
    } catch (const std::exception&) {
        return false;
    }
}

bool V2UCToBmp(const V2UC& TR, const V2UC& TG, const V2UC& TB, const std::string& fnOUT)
{
    const std::size_t H = TR.size();
    // All three planes must share TR's row count and the width of its first row; WellFormed then
    // checks every row against that width.
    if (H == 0 || TG.size() != H || TB.size() != H) return false;
    const std::size_t W = TR[0].size();
    if (W == 0 || TG[0].size() != W || TB[0].size() != W) return false;
    if (!WellFormed(TR, W) || !WellFormed(TG, W) || !WellFormed(TB, W)) return false;
    try {
        return detail::EncodeImageFile(V2UCToBmp(TR, TG, TB), detail::BmpCodec(), fnOUT);
    } catch (const std::exception&) {
        return false;
    }
}

// Writes TR three times, giving a grey image stored as colour.
bool V2UCToBmp(const V2UC& TR, const std::string& fnOUT) { return V2UCToBmp(TR, TR, TR, fnOUT); }

bool V3UCToBmpList(const V3UC& I, const std::string& _dir, const std::string& BaseName)
{
    const std::size_t Z = I.size();
    // An empty volume or an empty first plane counts as success with nothing written.
    if (Z == 0 || I[0].empty()) return true;
    const std::size_t H = I[0].size(), W = I[0][0].size();
    fs::path folder = fs::path(_dir).parent_path();
    bool allWritten = true;
    for (std::size_t z = 0; z < Z; ++z) {
        char num[32];
        // Plane numbers are zero-padded to four digits: z = 7 gives "0007", so base name "slice"
        // becomes slice0007.bmp.
        std::snprintf(num, sizeof num, "%04zu", z);
        const fs::path fn = (folder.empty() ? fs::path(BaseName + num + ".bmp") : folder / (BaseName + num + ".bmp"));
        // The first H rows of W bytes of the plane; a plane too small is a failed save.
        const V2UC& P = I[z];
        // Planes after the first may be larger; only their first H rows are checked against W, and
        // each row is then cut to W bytes.
        if (P.size() < H || !WellFormed(V2UC(P.begin(), P.begin() + static_cast<std::ptrdiff_t>(H)), W)) {
            allWritten = false;
            continue;
        }
        V2UC plane(H);
        for (std::size_t y = 0; y < H; ++y) plane[y].assign(P[y].begin(), P[y].begin() + static_cast<std::ptrdiff_t>(W));
        // A failed plane does not stop the loop; the result only remembers that one failed.
        if (!V2UCToBmp(plane, plane, plane, fn.string())) allWritten = false;
    }
    return allWritten;
}

// ------------------------------------------------------------------ clipboard

namespace {

// Full path of an executable found on PATH, or empty.
std::string FindOnPath(const char* tool)
{
    // Without PATH nothing is searched and the tool counts as absent.
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string p(path);
    std::size_t start = 0;
    // The <= bound lets a trailing colon produce one last empty entry: with "/usr/bin:" the second
    // pass has start equal to the size and searches ".".
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        // An empty entry stands for the current directory.
        const fs::path dir = end > start ? fs::path(p.substr(start, end - start)) : fs::path(".");
        const std::string full = (dir / tool).string();
        // The first entry where the file is executable wins.
        if (::access(full.c_str(), X_OK) == 0) return full;
        start = end + 1;
    }
    return {};
}

// Runs argv[0] with the bytes on its standard input, without a shell;
// true when it exits with status 0.
bool RunWithInput(const std::vector<std::string>& args, const std::vector<std::uint8_t>& input)
{
    int sv[2];
    // A socket pair rather than a pipe: MSG_NOSIGNAL keeps a tool that exits
    // early from killing us with SIGPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // dup2 gives the child a descriptor 0 without close-on-exec, while sv[0] keeps the flag, so
    // the tool does not also hold the writing end and can see end of input.
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] is the full path from FindOnPath, so posix_spawn needs no PATH search.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    // After spawning, the parent closes its copy of the child's end so only the tool holds it.
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        return false;
    }
    std::size_t off = 0;
    bool sent = true;
    while (off < input.size()) {
        const ssize_t n = ::send(sv[0], input.data() + off, input.size() - off, MSG_NOSIGNAL);
        // An interrupted send is retried; any other error or a zero return abandons the rest of
        // the input.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sent = false;
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    ::shutdown(sv[0], SHUT_WR);
    ::close(sv[0]);
    // The shutdown above has already delivered end of input, so the tool can finish before it is
    // waited for.
    int status = 0;
    // waitpid is retried on EINTR so the child is reaped; any other error reports failure.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // Success needs every byte sent and a normal exit with status 0; death by a signal counts as
    // failure.
    return sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool SendToClipboard(const F2DTModel<uchar>& I)
{
    // A null data pointer or a non-positive size is refused before any tool is looked up.
    if (I.W <= 0 || I.H <= 0 || !I.data) return false;
    std::vector<std::string> args;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    // Wayland is tried first; if wl-copy is missing, the X11 path is still tried when DISPLAY is
    // set.
    if (wayland && *wayland) {
        const std::string tool = FindOnPath("wl-copy");
        if (!tool.empty()) args = {tool, "--type", "image/png"};
    }
    if (args.empty() && x11 && *x11) {
        const std::string tool = FindOnPath("xclip");
        if (!tool.empty()) args = {tool, "-selection", "clipboard", "-t", "image/png"};
    }
    if (args.empty()) return false;
    std::vector<std::uint8_t> png;
    try {
        Bitmap g(I.W, I.H, PixelFormat::Gray8);
        for (int y = 0; y < I.H; ++y) std::copy_n(I.data + static_cast<std::size_t>(y) * I.W, I.W, g.Row(y));
        if (!detail::PngCodec().Encode(g, png)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!RunWithInput(args, png)) return false;
    // The notice goes to standard output only after the tool has accepted the image.
    std::cout << "SPECIAL CLIPBOARDLOAD CLIPBOARDIMAGE" << std::endl;
    return true;
}

} // namespace lumen
