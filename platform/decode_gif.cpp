// SPDX-License-Identifier: GPL-3.0-or-later
// GIF pictures: the file's block structure is walked and checked first (sizes, colour
// tables, the LZW code size, every data sub-block inside the file, the trailer), then
// giflib decodes the first image, refusing LZW data that is damaged or ends too soon.
#include "decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace decode {

namespace {

// Decodes the first image of a GIF held in memory into 8-bit indices and a colour table. DecodeGif
// first lets Scan walk the blocks up to the trailer without decompressing anything, then opens the
// same bytes through giflib, whose reads are served by ReadFromMemory from a Reader. Extensions
// are skipped until an image record appears, and ReadImage takes that one and ends the work. Scan
// has to come first, because ReadImage allocates from the image's stated size without bounding it
// again.
uint16_t Little16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Skips a chain of data sub-blocks up to its empty terminator; counts the data bytes.
bool SkipSubBlocks(Bytes file, size_t& at, uint64_t& bytes) {
    for (;;) {
        if (at >= file.size) return false;
        const size_t length = file.data[at++];
        if (length == 0) return true;
        // Compared with what is left rather than added to at, so the test cannot overflow. On
        // success at stands just past the empty terminator.
        if (length > file.size - at) return false;
        at += length;
        bytes += length;
    }
}

// The most pixels LZW data of this many bytes can give: each code takes at least
// codeSize + 1 bits, and the k-th code after a clear stands for at most k pixels.
uint64_t MostPixels(uint64_t dataBytes, int codeSize) {
    // Deliberately generous, as it must not refuse a valid image. 10 bytes at code size 2 hold at
    // most 80 / 3 = 26 codes, giving a bound of 26 * 27 = 702 pixels. The 4096 is the size of a
    // full LZW code table.
    const uint64_t codes = dataBytes * 8 / uint64_t(codeSize + 1);
    return codes * std::min<uint64_t>(codes + 1, 4096);
}

bool Scan(Bytes file, std::string& reason) {
    if (file.size < 13) return reason = "cut short in its header", false;
    const int32_t screenWidth = Little16(file.data + 6), screenHeight = Little16(file.data + 8);
    if (screenWidth > kMaxSide || screenHeight > kMaxSide) return reason = "its screen is too large", false;
    size_t at = 13;
    // The low three bits give the table size: 0 means 2 colours in 6 bytes, 7 means 256 colours in
    // 768 bytes. at may now lie past the end, which the loop's first check catches.
    if (file.data[10] & 0x80) at += 3u << ((file.data[10] & 7) + 1);
    bool haveImage = false;
    for (;;) {
        if (at >= file.size) return reason = "cut short", false;
        const uint8_t introducer = file.data[at++];
        uint64_t ignored = 0;
        // The walk ends at the trailer, so bytes after it are not looked at.
        if (introducer == 0x3B) break;
        if (introducer == 0x21) {
            // The increment steps over the extension's label byte, leaving at on its first
            // sub-block.
            if (++at > file.size || !SkipSubBlocks(file, at, ignored))
                return reason = "cut short in an extension", false;
        } else if (introducer == 0x2C) {
            // Nine bytes of descriptor and at least one more for the LZW code size.
            if (file.size - at < 10) return reason = "cut short in an image descriptor", false;
            const uint8_t* d = file.data + at;
            const int32_t width = Little16(d + 4), height = Little16(d + 6);
            at += 9;
            if (d[8] & 0x80) at += 3u << ((d[8] & 7) + 1);
            if (at >= file.size) return reason = "cut short in a colour table", false;
            const int codeSize = file.data[at++];
            if (codeSize < 2 || codeSize > 8) return reason = "LZW code size " + std::to_string(codeSize), false;
            uint64_t data = 0;
            if (!SkipSubBlocks(file, at, data)) return reason = "cut short in its image data", false;
            // Only the first image is decoded, so only its size is held to the limits. Later
            // images still have their blocks walked.
            if (!haveImage) {
                if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
                    return reason = "image of " + std::to_string(width) + " x " + std::to_string(height), false;
                // Keeps a tiny file that states a huge image from making ReadImage allocate for
                // it.
                if (uint64_t(width) * uint64_t(height) > MostPixels(data, codeSize))
                    return reason = "less image data than its size needs", false;
                haveImage = true;
            }
        } else {
            return reason = "unknown block", false;
        }
    }
    if (!haveImage) return reason = "no image", false;
    return true;
}

// The position giflib has read up to. It starts at 0 and never passes file.size, which
// ReadFromMemory relies on when it subtracts.
struct Reader {
    Bytes file;
    size_t at = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    Reader& reader = *static_cast<Reader*>(gif->UserData);
    // Cut to the bytes left, with a negative length taken as 0. At the end of the data a short
    // count, down to 0, is returned instead of reading on.
    const size_t n = std::min(size_t(std::max(length, 0)), reader.file.size - reader.at);
    std::memcpy(out, reader.file.data + reader.at, n);
    reader.at += n;
    return int(n);
}

// Lets unique_ptr close the giflib handle on each return path of DecodeGif. The error code that
// closing reports is dropped.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    // giflib gives no text for codes it does not know, and a std::string must not be built from a
    // null pointer.
    return text ? text : "damaged";
}

bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // A null block marks the end of the extension. Its blocks are read to that point so that the
    // next record starts in the right place.
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

bool ReadImage(GifFileType* gif, PictureObject& picture, std::string& reason) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return reason = GifError(gif->Error), false;
    const GifImageDesc& image = gif->Image;
    // An image's own colour table takes precedence over the file's shared one.
    const ColorMapObject* table = image.ColorMap ? image.ColorMap : gif->SColorMap;
    // Keeps the loop below inside the 256 entries of picture.colours.
    if (!table || table->ColorCount < 1 || table->ColorCount > 256) return reason = "no colour table", false;
    picture.colourCount = table->ColorCount;
    for (int i = 0; i < table->ColorCount; ++i)
        picture.colours[i] = {table->Colors[i].Red, table->Colors[i].Green, table->Colors[i].Blue, 0};
    const int32_t width = image.Width, height = image.Height;
    picture.widthPixels = width;
    picture.heightPixels = height;
    picture.indexed.width = width;
    picture.indexed.height = height;
    picture.indexed.data.assign(size_t(width) * size_t(height), 0);
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // For an interlaced image of height 10 the passes fill rows 0, 8, then 4, then 2, 6, then 1,
    // 3, 5, 7, 9, so each row is written once.
    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = image.Interlace ? kStart[pass] : 0, step = image.Interlace ? kStep[pass] : 1;
        // giflib hands out lines in the order stored, so y alone decides where a line lands. A
        // pass that starts below the image, as in a very low picture, reads none.
        for (int32_t y = start; y < height; y += step)
            if (DGifGetLine(gif, &picture.indexed.data[size_t(y) * width], width) == GIF_ERROR)
                return reason = "image data: " + GifError(gif->Error), false;
    }
    return true;
}

}  // namespace

bool IsGif(Bytes file) {
    return file.size >= 6 && (std::memcmp(file.data, "GIF87a", 6) == 0 || std::memcmp(file.data, "GIF89a", 6) == 0);
}

bool DecodeGif(Bytes file, PictureObject& picture, std::string& reason) {
    if (!IsGif(file)) return reason = "not a GIF", false;
    if (!Scan(file, reason)) return false;
    // Declared before the handle so that it is destroyed after it: giflib keeps a pointer to it as
    // UserData.
    Reader reader{file};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) return reason = GifError(error), false;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return reason = GifError(gif->Error), false;
        if (record == IMAGE_DESC_RECORD_TYPE) return ReadImage(gif.get(), picture, reason);
        // Reaching the trailer, or another kind of record, before an image means there is nothing
        // to decode.
        if (record != EXTENSION_RECORD_TYPE) return reason = "no image", false;
        if (!SkipExtension(gif.get())) return reason = GifError(gif->Error), false;
    }
}

}  // namespace decode
