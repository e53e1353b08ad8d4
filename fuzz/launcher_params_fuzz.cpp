// Arbitrary bytes as the launcher's parameter file: the well-formedness check,
// then, for text that passes it, the XML reader and the values the launcher
// takes from it. Text the check accepts must also load in the XML reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "apps/bm3dlauncher/launcher.hpp"
#include "lumen/params/xml_params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!lumen::launcher::ParameterTextWellFormed(text)) return 0;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default)) __builtin_trap();
    std::string joined;
    for (const char* tag : {"IN", "sigma", "OUT", "fnBM3D"}) {
        const std::vector<pugi::xml_node> tags = lumen::GetTag(doc, tag);
        joined += lumen::GetAttribute(tags.empty() ? pugi::xml_node() : tags.front(), "Value");
        joined += ' ';
    }
    const std::vector<std::string> args = lumen::launcher::SplitArguments(joined);
    // Cutting at every space: one piece more than there are spaces.
    std::size_t spaces = 0;
    for (char c : joined) spaces += c == ' ';
    if (args.size() != spaces + 1) __builtin_trap();
    return 0;
}
