// Arbitrary bytes as a typed-array file, a 1-D byte file and a RAW volume:
// every load must end in a result, never a crash, an out-of-bounds access or
// a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "lumen/io/arrays/array_files.hpp"
#include "lumen/io/arrays/raw_volumes.hpp"

namespace {

// One scratch file per process, rewritten for every input. The name carries
// RAW volume sizes so that the RAW readers take it too.
const std::string& ScratchFile()
{
    static const std::string fn = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/lumen-array-files-fuzz-" + std::to_string(::getpid()) +
               "-2-3-4.raw";
    }();
    return fn;
}

struct RemoveAtExit {
    ~RemoveAtExit() { ::unlink(ScratchFile().c_str()); }
} removeAtExit;

bool WriteScratch(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(ScratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t r = ::write(fd, data + done, size - done);
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return done == size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!WriteScratch(data, size)) return 0;
    const std::string& fn = ScratchFile();
    using namespace lumen;

    F2DTModel<uchar> I2UC, I2UCR, I2UCG, I2UCB;
    F2DTModel<int> I2I;
    F2DTModel<float> I2F;
    F2DTModel<double> I2D;
    F2DTModel<CompX> I2CX;
    F3DTModel<uchar> VolUC, VolUCR, VolUCG, VolUCB;
    F3DTModel<int> VolI;
    F3DTModel<float> VolF;
    F3DTModel<double> VolD;
    F3DTModel<CompX> VolCX;
    std::int32_t code = 0;
    UniversalLoad(fn, I2UC, I2I, I2F, I2D, I2CX, I2UCR, I2UCG, I2UCB, VolUC, VolI, VolF, VolD, VolCX, VolUCR, VolUCG,
                  VolUCB, code);
    UniversalLoad(fn, I2UC, I2I, I2F, I2D, I2CX, I2UCR, I2UCG, I2UCB, VolUC, VolI, VolF, VolD);

    // The stream-based generation and the grey reading of colour files.
    LoadF2CX_1(fn, I2CX);
    LoadRGBF2UC_1(fn, I2UCR, I2UCG, I2UCB, I2UC);
    LoadF2DT<uchar>(fn, I2UC);

    FDTModel<uchar> A = LoadFUC(fn);
    if (A.W > 0) {
        volatile uchar last = A.data[A.W - 1];  // the whole array is addressable
        (void)last;
    }

    const V3UC rawUC = RawToV3UC(fn);
    const V3UI rawUI = RawToV3UI(fn);
    (void)rawUC;
    (void)rawUI;
    RawToF3UC(fn, 2, 3, 4, VolUC);
    return 0;
}
