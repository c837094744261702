// SPDX-License-Identifier: GPL-3.0-or-later
#include "picfile.h"

#include <png.h>

#include <cstdio>
#include <utility>

namespace picfile {

// The output string is cleared at the start and again on failure, so it holds either a complete
// file or nothing.
bool EncodePng(int width, int height, int channels, const uint8_t* rows, std::string& png) {
    png.clear();
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    bool ok = writer && info;
    // libpng reports errors by jumping back here, where setjmp then returns non-zero and the else
    // branch runs. The jump skips destructors, so no object that needs one may be live in the
    // block below.
    if (ok && setjmp(png_jmpbuf(writer)) == 0) {
        png_set_write_fn(
            writer, &png,
            [](png_structp context, png_bytep bytes, size_t size) {
                static_cast<std::string*>(png_get_io_ptr(context))->append(reinterpret_cast<const char*>(bytes), size);
            },
            nullptr);
        png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8,
                     channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer, info);
        const size_t rowBytes = size_t(width) * size_t(channels);
        for (int y = 0; y < height; ++y) png_write_row(writer, rows + size_t(y) * rowBytes);
        png_write_end(writer, nullptr);
    } else {
        ok = false;
    }
    // Reached on each path, including after a jump or when one of the two structures could not be
    // created.
    png_destroy_write_struct(&writer, &info);
    if (!ok) png.clear();
    return ok;
}

bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* rows) {
    std::string png;
    // Encoding is finished before the file is opened, so a failure there leaves an existing file
    // untouched.
    if (!EncodePng(width, height, channels, rows, png)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first in the expression so that the file is closed even after a short write,
    // and an error in its final flush counts as failure.
    return std::fclose(file) == 0 && written;
}

bool ReadPng(const std::string& path, int channels, int& width, int& height, std::vector<uint8_t>& rows) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format must be set before PNG_IMAGE_SIZE, which depends on it: 10 by 4 pixels take 160
    // bytes as RGBA and 120 as RGB. libpng converts the file's own format to this one.
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The caller's variables are assigned only after decoding has succeeded, so they keep their
    // values on failure.
    width = int(image.width);
    height = int(image.height);
    rows = std::move(pixels);
    return true;
}

}  // namespace picfile
