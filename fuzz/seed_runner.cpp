// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz targets' own entry point where libFuzzer is not linked (the ordinary build of
// ./check): runs the target once on every file matching the patterns given, so that each
// target is built and tried on its seeds with every build. Ends 1 when a pattern matches
// no file or a file cannot be read.
#include <glob.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        glob_t found{};
        if (::glob(argv[i], 0, nullptr, &found) != 0) {
            std::fprintf(stderr, "%s: no file matches %s\n", argv[0], argv[i]);
            return 1;
        }
        for (size_t f = 0; f < found.gl_pathc; ++f) {
            std::ifstream in(found.gl_pathv[f], std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!in.eof() && in.fail()) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], found.gl_pathv[f]);
                return 1;
            }
            // As libFuzzer does, an empty input still comes at a valid address.
            static const uint8_t kNothing = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
            ++inputs;
        }
        ::globfree(&found);
    }
    std::printf("%d inputs run\n", inputs);
    return 0;
}
