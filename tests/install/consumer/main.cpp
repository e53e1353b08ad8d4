// A program outside the lumen tree: reads a number through the installed library.
#include <lumen/lumen.hpp>

#include <cstdio>

int main()
{
    pugi::xml_document doc;
    doc.load_string("<p><n Value=\" 42 \"/></p>");
    const int n = lumen::GetIntFromTagAttribute(doc, "n", "Value");
    std::printf("%d\n", n);
    return n == 42 ? 0 : 1;
}
