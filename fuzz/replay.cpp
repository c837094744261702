// SPDX-License-Identifier: GPL-3.0-or-later
// A recording's bytes, as the replay reads them: fed to the decoder in pieces of a size the
// last byte chooses. Bytes that do not begin as a recording are taken as the records
// themselves and compressed behind a valid header first, so that the fuzzer reaches the
// records' own parsing rather than stopping at the compression's check. Every record handed
// out must be one the machine could have answered.
#include "fuzz.h"
#include "recording.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Compressed(const uint8_t* data, size_t size) {
    const uint8_t header[] = {'Q', 'U', 'I', 'B', 'R', 'E', 'C', 0x1A, 1, 1, 'v', 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    std::vector<uint8_t> out(std::begin(header), std::end(header));
    uLongf length = compressBound(uLong(size));
    std::vector<uint8_t> packed(length);
    if (compress(packed.data(), &length, data, uLong(size)) != Z_OK) return out;
    out.insert(out.end(), packed.begin(), packed.begin() + std::ptrdiff_t(length));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[size - 1] & 0x3F) + 1;
    const bool recording = size >= 8 && std::equal(data, data + 8, "QUIBREC\x1A");
    std::vector<uint8_t> bytes = recording ? std::vector(data, data + size) : Compressed(data, size);
    recording::Decoder decoder;
    recording::Header header;
    recording::Record record;
    std::string error;
    using Status = recording::Decoder::Status;
    size_t fed = 0;
    bool headerRead = false;
    // The harness's own bound: a hostile file can describe a long game, not an endless one.
    for (int handed = 0; handed < 200000;) {
        const Status status = headerRead ? decoder.Next(record, error) : decoder.ReadHeader(header, error);
        if (status == Status::NeedMore) {
            if (fed == bytes.size()) {
                decoder.FeedEnd();
            } else {
                const size_t n = std::min(piece, bytes.size() - fed);
                decoder.Feed(bytes.data() + fed, n);
                fed += n;
            }
            continue;
        }
        if (status != Status::Record) break;
        if (!headerRead) {
            headerRead = true;
            if (header.gameVersion.size() > 64) std::abort();
            continue;
        }
        ++handed;
        const int kind = int(record.kind);
        if (kind < 1 || kind > recording::kLastRead || record.error.size() > recording::kLongestError) std::abort();
        if (record.kind == recording::Read::Joystick &&
            (record.value < 0 || record.value >= 16 || record.joystick.x < 0 || record.joystick.x > 65535 ||
             record.joystick.y < 0 || record.joystick.y > 65535))
            std::abort();
        if (record.kind == recording::Read::DisplayLoss && (record.value < 0 || record.value > 2)) std::abort();
    }
    return 0;
}
