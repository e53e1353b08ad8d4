// Docstrings in NumPy's layout (a summary, then Parameters, Returns and
// Raises sections), assembled from parts so that the text every function
// shares (the out= argument, its refusals) is written once.
#pragma once

#include <string>
#include <string_view>

namespace lumenpy {

// The out= parameter of the functions whose result has the input's shape.
inline constexpr std::string_view kOutParam =
    "out : ndarray, optional\n"
    "    Array of the result's shape and dtype (any layout, writable) that receives\n"
    "    the result; it is then returned.\n";

inline constexpr std::string_view kOutRaises =
    "ValueError\n"
    "    When out has another shape or dtype than the result, or is read-only.\n";

// summary: the first line and any paragraphs after it; params, returns and
// raises: the sections' bodies, one "name : type" line per entry followed by
// its indented description, each line ending in a new line.
inline std::string Doc(std::string_view summary, std::string_view params, std::string_view returns,
                       std::string_view raises = {})
{
    std::string d(summary);
    d += "\n\nParameters\n----------\n";
    d += params;
    d += "\nReturns\n-------\n";
    d += returns;
    if (!raises.empty()) {
        d += "\nRaises\n------\n";
        d += raises;
    }
    while (!d.empty() && d.back() == '\n') d.pop_back();
    return d;
}

// As Doc, for a function taking out=: its parameter and refusals appended.
inline std::string DocOut(std::string_view summary, std::string_view params, std::string_view returns,
                          std::string_view raises = {})
{
    return Doc(summary, std::string(params) + std::string(kOutParam), returns,
               std::string(raises) + std::string(kOutRaises));
}

} // namespace lumenpy
