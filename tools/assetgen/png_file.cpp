// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_file.h"

#include <png.h>

#include <cstdio>

namespace assetgen {

bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* rows) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // libpng reports an error by jumping back to this point with a non-zero value, so a failure in
    // the calls below ends in the else branch and still reaches the cleanup.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                     channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed without padding: at width 10 with 3 channels, row 2 starts at byte 60.
        const size_t rowBytes = size_t(width) * size_t(channels);
        for (int y = 0; y < height; ++y) png_write_row(png, rows + size_t(y) * rowBytes);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    // Closing comes first so that it happens even after a failure; its result counts because
    // buffered bytes may only be written out now.
    return std::fclose(file) == 0 && ok;
}

}  // namespace assetgen
