// SPDX-License-Identifier: GPL-3.0-or-later
// BMP pictures: the OS/2 and Windows headers, 1, 4 and 8 bits through the colour table
// (uncompressed, or run-length coded at 4 and 8 bits), and 16, 24 and 32 bits of true
// colour (with or without colour masks). The header is checked whole, and the pixel data
// must lie inside the file, before anything is decoded.
#include "decode.h"

#include <bit>

namespace decode {

namespace {

// Turns a BMP held in memory into either packed RGB pixels or 8-bit indices with a colour table.
// DecodeBmp and BmpColourTable both go through ReadHeader, which fills one Header and settles the
// offsets, masks, stride and table size. The decoders index the file from that Header without
// repeating its checks, so they must run only after ReadHeader has returned true. A colourCount of
// 0 marks true colour and picks the path. Run-length data is the exception: its length is unknown
// beforehand, so DecodeRunLength checks bounds as it reads. Refusals return false with the cause
// in reason.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Put together byte by byte, so p needs no alignment and the machine's own byte order does not
// matter.
uint32_t Little16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Little32(const uint8_t* p) { return Little16(p) | (Little16(p + 2) << 16); }

// Filled by ReadHeader and only read afterwards. tableAt and pixelsAt are offsets from the start
// of the file, and tableEntry is the bytes per colour, 3 after a 12-byte info header and 4
// otherwise.
struct Header {
    int32_t width = 0, height = 0;
    bool bottomUp = true;
    uint32_t bits = 0, compression = kRgb;
    uint32_t masks[3] = {};
    size_t tableAt = 0, tableEntry = 4;
    int32_t colourCount = 0;  // colour table entries (1, 4 and 8 bits only)
    size_t pixelsAt = 0;
    size_t stride = 0;  // bytes per row, uncompressed
};

bool ReadHeader(Bytes file, Header& h, std::string& reason) {
    // 26 bytes are the 14 of the file header and the 12 of the smallest info header, enough for
    // the fixed reads up to the first branch's last field.
    if (file.size < 26) return reason = "cut short in its header", false;
    const uint8_t* p = file.data;
    const uint32_t infoSize = Little32(p + 14);
    h.pixelsAt = Little32(p + 10);
    // Held in 64 bits because a height of -2147483648 has no positive counterpart in 32 bits, and
    // it is negated below.
    int64_t width = 0, height = 0;
    if (infoSize == 12) {
        width = Little16(p + 18);
        height = Little16(p + 20);
        h.bits = Little16(p + 24);
        h.tableEntry = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        if (file.size < 14 + size_t(infoSize)) return reason = "cut short in its header", false;
        width = int32_t(Little32(p + 18));
        height = int32_t(Little32(p + 22));
        h.bits = Little16(p + 28);
        h.compression = Little32(p + 30);
        // Capped at 257 before the cast, so a huge count cannot turn negative. 257 is still above
        // the largest table, so it is replaced by the full size below.
        h.colourCount = int32_t(std::min<uint32_t>(Little32(p + 46), 257));
    } else {
        return reason = "unknown header size " + std::to_string(infoSize), false;
    }
    h.tableAt = 14 + size_t(infoSize);
    // The sign has to be read before it is dropped: a negative height means that the first stored
    // row is the top one.
    h.bottomUp = height > 0;
    if (height < 0) height = -height;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return reason = "picture of " + std::to_string(width) + " x " + std::to_string(height), false;
    h.width = int32_t(width);
    h.height = int32_t(height);

    const bool indexed = h.bits == 1 || h.bits == 4 || h.bits == 8;
    // Run-length coding is tied to its own depth and masks to 16 or 32 bits. The decoders rely on
    // this, as they look at compression or bits without comparing the two again.
    const bool compressionFits = h.compression == kRgb || (h.compression == kRle8 && h.bits == 8) ||
                                 (h.compression == kRle4 && h.bits == 4) ||
                                 (h.compression == kBitFields && (h.bits == 16 || h.bits == 32));
    if (!(indexed || h.bits == 16 || h.bits == 24 || h.bits == 32) || !compressionFits)
        return reason = std::to_string(h.bits) + " bits with compression " + std::to_string(h.compression), false;
    if (h.compression == kBitFields) {
        // With a 40-byte header the masks follow it, at offset 54. From 52 bytes on they are part
        // of the header, at the same offset 54.
        const size_t at = infoSize >= 52 ? 14 + 40 : h.tableAt;
        if (file.size < at + 12) return reason = "cut short in its colour masks", false;
        for (int i = 0; i < 3; ++i) h.masks[i] = Little32(p + at + 4 * i);
        if (infoSize < 52) h.tableAt += 12;
        // Channel divides by the shifted mask and counts its trailing zeros, so an empty mask must
        // never reach it.
        if (!h.masks[0] || !h.masks[1] || !h.masks[2]) return reason = "an empty colour mask", false;
    } else if (h.bits == 16) {
        // Without masks in the file, 16 bits means five bits per channel with the top bit unused.
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else if (h.bits == 32) {
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
    }
    if (indexed) {
        const int32_t full = 1 << h.bits;
        // Zero means a full table, and a larger count is cut to what the depth can index: 4 bits
        // with a count of 0 or 200 both give 16.
        if (h.colourCount == 0 || h.colourCount > full) h.colourCount = full;
        if (h.tableAt + size_t(h.colourCount) * h.tableEntry > file.size)
            return reason = "cut short in its colour table", false;
    } else {
        // Zero is what tells DecodeBmp and BmpColourTable that the pixels are true colour,
        // whatever count the file gave.
        h.colourCount = 0;
    }
    // Settled first, so that the subtraction from file.size below cannot wrap around.
    if (h.pixelsAt >= file.size) return reason = "no pixel data", false;
    // Rows are padded to a multiple of 4 bytes. A width of 5 at 24 bits is 120 bits: (120 + 31) /
    // 32 is 4, times 4 gives 16 bytes, one of them padding.
    h.stride = (size_t(h.width) * h.bits + 31) / 32 * 4;
    if (h.compression != kRle4 && h.compression != kRle8 && h.stride * size_t(h.height) > file.size - h.pixelsAt)
        return reason = "less pixel data than its size needs", false;
    return true;
}

void TakeColourTable(Bytes file, const Header& h, std::array<PALETTEENTRY, 256>& colours) {
    for (int32_t i = 0; i < h.colourCount; ++i) {
        const uint8_t* c = file.data + h.tableAt + size_t(i) * h.tableEntry;
        // The file stores blue, green, red, while the palette entry starts with red, so the order
        // is turned round. Entries past colourCount keep what they held.
        colours[size_t(i)] = {c[2], c[1], c[0], 0};
    }
}

// A channel of a true-colour pixel through its mask, scaled to 0-255.
uint8_t Channel(uint32_t value, uint32_t mask) {
    // For mask 0x7C00 the shift is 10 and top is 31, so a pixel of 0x4000 gives 16 * 255 / 31 =
    // 131. A fully set channel gives exactly 255.
    const int shift = std::countr_zero(mask);
    const uint64_t top = mask >> shift;
    // Multiplied in 64 bits, since a wide mask would overflow 32 bits when scaled by 255.
    return uint8_t(uint64_t((value & mask) >> shift) * 255 / top);
}

void DecodeTrueColour(Bytes file, const Header& h, PictureObject& picture) {
    picture.rgb.assign(size_t(h.width) * h.height, 0);
    for (int32_t row = 0; row < h.height; ++row) {
        const uint8_t* in = file.data + h.pixelsAt + size_t(row) * h.stride;
        // The output starts at the top row, so for a bottom-up picture stored row 0 goes to row
        // height - 1.
        uint32_t* out = &picture.rgb[size_t(h.bottomUp ? h.height - 1 - row : row) * h.width];
        for (int32_t x = 0; x < h.width; ++x) {
            if (h.bits == 24) {
                const uint8_t* c = in + 3 * size_t(x);
                out[x] = (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
                continue;
            }
            const uint32_t v = h.bits == 16 ? Little16(in + 2 * size_t(x)) : Little32(in + 4 * size_t(x));
            out[x] = (uint32_t(Channel(v, h.masks[0])) << 16) | (uint32_t(Channel(v, h.masks[1])) << 8) |
                     Channel(v, h.masks[2]);
        }
    }
}

void DecodeIndexed(Bytes file, const Header& h, PixelBuffer& out) {
    // The leftmost pixel sits in the highest bits of a byte. At 4 bits perByte is 2 and mask is
    // 15: x = 2 reads byte 1 shifted by 4, and x = 3 reads the same byte shifted by 0.
    const uint32_t perByte = 8 / h.bits, mask = (1u << h.bits) - 1;
    for (int32_t row = 0; row < h.height; ++row) {
        const uint8_t* in = file.data + h.pixelsAt + size_t(row) * h.stride;
        uint8_t* to = &out.data[size_t(h.bottomUp ? h.height - 1 - row : row) * h.width];
        for (int32_t x = 0; x < h.width; ++x) {
            const uint32_t shift = (perByte - 1 - uint32_t(x) % perByte) * h.bits;
            to[x] = uint8_t((in[uint32_t(x) / perByte] >> shift) & mask);
        }
    }
}

// Run-length coded rows: runs and literal stretches must stay inside their row, moves
// inside the picture, and the data must reach its end-of-picture mark.
bool DecodeRunLength(Bytes file, const Header& h, PixelBuffer& out, std::string& reason) {
    const bool four = h.compression == kRle4;
    size_t at = h.pixelsAt;
    int32_t x = 0, y = 0;
    // Writes one index and steps x, with no check of its own. The caller must first make sure that
    // y is a row of the picture and that the row has room.
    auto put = [&](uint8_t index) { out.data[size_t(h.bottomUp ? h.height - 1 - y : y) * h.width + x++] = index; };
    for (;;) {
        // at never passes file.size, because it moves only after a check of what is left, so this
        // subtraction cannot wrap.
        if (file.size - at < 2) return reason = "run-length data cut short", false;
        const uint32_t count = file.data[at], value = file.data[at + 1];
        at += 2;
        if (count > 0) {
            // y can equal the height after the last row's end mark, which is fine if the end of
            // the picture follows but not if pixels do.
            if (y >= h.height || uint32_t(h.width - x) < count) return reason = "a run past its row", false;
            // At 4 bits the two halves of value alternate, high half first: count 5 with value
            // 0x3A writes 3, 10, 3, 10, 3.
            for (uint32_t i = 0; i < count; ++i) put(four ? uint8_t(i % 2 ? value & 15 : value >> 4) : uint8_t(value));
        } else if (value == 0) {
            // Pixels not reached before the row ends keep the 0 that DecodeBmp filled in.
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (file.size - at < 2) return reason = "run-length data cut short", false;
            x += file.data[at];
            y += file.data[at + 1];
            at += 2;
            // Standing just past the last column or row is allowed, since nothing is written until
            // a run or stretch checks again.
            if (x > h.width || y > h.height) return reason = "a move out of the picture", false;
        } else {
            // Literal data is padded to an even length. Five 4-bit pixels take 3 bytes and the
            // position moves by 4.
            const size_t bytes = four ? (value + 1) / 2 : value;
            if (file.size - at < bytes + bytes % 2) return reason = "run-length data cut short", false;
            if (y >= h.height || uint32_t(h.width - x) < value) return reason = "a stretch past its row", false;
            for (uint32_t i = 0; i < value; ++i) {
                const uint8_t b = file.data[at + (four ? i / 2 : i)];
                put(four ? uint8_t(i % 2 ? b & 15 : b >> 4) : b);
            }
            at += bytes + bytes % 2;
        }
    }
}

}  // namespace

bool IsBmp(Bytes file) { return file.size >= 2 && file.data[0] == 'B' && file.data[1] == 'M'; }

bool DecodeBmp(Bytes file, PictureObject& picture, std::string& reason) {
    Header h;
    if (!IsBmp(file)) return reason = "not a BMP", false;
    if (!ReadHeader(file, h, reason)) return false;
    picture.widthPixels = h.width;
    picture.heightPixels = h.height;
    if (h.colourCount == 0) {
        DecodeTrueColour(file, h, picture);
        return true;
    }
    picture.colourCount = h.colourCount;
    TakeColourTable(file, h, picture.colours);
    picture.indexed.width = h.width;
    picture.indexed.height = h.height;
    // Must come before decoding: run-length data may skip pixels, and put writes straight into
    // this storage.
    picture.indexed.data.assign(size_t(h.width) * h.height, 0);
    if (h.compression == kRle4 || h.compression == kRle8) return DecodeRunLength(file, h, picture.indexed, reason);
    DecodeIndexed(file, h, picture.indexed);
    return true;
}

bool BmpColourTable(Bytes file, std::array<PALETTEENTRY, 256>& colours, int32_t& count, std::string& reason) {
    Header h;
    if (!IsBmp(file)) return reason = "not a BMP", false;
    // The whole header is checked here too, so a file whose pixel data is missing is refused even
    // though only its colours are wanted.
    if (!ReadHeader(file, h, reason)) return false;
    if (h.colourCount == 0) return reason = "no colour table", false;
    TakeColourTable(file, h, colours);
    count = h.colourCount;
    return true;
}

}  // namespace decode
