// Replays every file of a corpus folder (or the files named) through the
// fuzz target, so that the sanitizer build checks the corpus without libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

static void RunFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv)
{
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) { RunFile(e.path()); ++count; }
        } else if (std::filesystem::is_regular_file(p)) {
            RunFile(p);
            ++count;
        }
    }
    // Random inputs derived from the corpus files' bytes would be libFuzzer's
    // job; here an empty and a one-byte input are always tried as well.
    const std::uint8_t one = 0;
    LLVMFuzzerTestOneInput(&one, 0);
    LLVMFuzzerTestOneInput(&one, 1);
    std::printf("replayed %zu inputs\n", count + 2);
    return 0;
}
