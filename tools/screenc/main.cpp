// screenc: compiles screen sources into a screen-image file.
//   screenc -o OUTPUT SOURCE...
// Each SOURCE becomes one 4000-byte image, in the order given; the word "blank" stands for an
// unused slot (4000 zero bytes). The output is written under a temporary name and renamed into
// place, so a failed run never leaves a half-written file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/screenc/screen_source.h"

namespace {

int usage() {
    std::cerr << "usage: screenc -o OUTPUT SOURCE...  (SOURCE may be the word 'blank')\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3 || args[0] != "-o") return usage();
    const std::string output = args[1];

    std::string data;
    for (std::size_t i = 2; i < args.size(); ++i) {
        marl::ScreenImage image{};
        if (args[i] != "blank") {
            std::ifstream in(args[i], std::ios::binary);
            if (!in) {
                std::cerr << "screenc: cannot read " << args[i] << "\n";
                return 1;
            }
            const std::string text{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            auto compiled = marl::compile_screen_source(text, args[i]);
            if (!compiled) {
                std::cerr << "screenc: " << compiled.status().message() << "\n";
                return 1;
            }
            image = *compiled;
        }
        data.append(reinterpret_cast<const char*>(image.data()), image.size());
    }

    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::cerr << "screenc: cannot write " << temporary << "\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::cerr << "screenc: cannot rename " << temporary << " to " << output << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
