// SPDX-License-Identifier: GPL-3.0-or-later
// The state dump for testers: every world-state global under its own name, as JSON.
// Floats are written in their shortest form that reads back to the same value.
#include "core.h"

#include <charconv>
#include <cmath>
#include <concepts>
#include <type_traits>

namespace {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void Key(const char* name) {
        Separate();
        out_ += '"';
        out_ += name;
        out_ += "\": ";
        fresh_ = true;
    }
    template <std::integral Integer>
    void Value(Integer v) {
        Separate();
        out_ += std::to_string(int64_t(v));
    }
    void Value(float v) {
        Separate();
        if (!std::isfinite(v)) {
            out_ += std::isnan(v) ? "\"nan\"" : (v > 0 ? "\"inf\"" : "\"-inf\"");
            return;
        }
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, v);
        out_.append(text, result.ptr);
    }
    void Value(bool v) {
        Separate();
        out_ += v ? "true" : "false";
    }
    void Open(char bracket) {
        Separate();
        out_ += bracket;
        fresh_ = true;
    }
    void Close(char bracket) {
        out_ += bracket;
        fresh_ = false;
    }

private:
    void Separate() {
        if (!fresh_) out_ += ", ";
        fresh_ = false;
    }
    std::string& out_;
    bool fresh_ = true;
};

// A number or flag as itself, an array as a JSON array, a record as an object of its fields.
template <typename T>
requires std::is_arithmetic_v<T>
void Write(JsonWriter& json, T value) { json.Value(value); }

template <typename T, size_t N>
void Write(JsonWriter& json, const T (&values)[N]);

template <typename T>
void Member(JsonWriter& json, const char* name, const T& value) {
    json.Key(name);
    Write(json, value);
}

#define WRITE_FIELD(type, name, dimensions) Member(json, #name, record.name);
void Write(JsonWriter& json, const ShipState& record) {
    json.Open('{');
    SHIP_FIELDS(WRITE_FIELD)
    json.Close('}');
}
void Write(JsonWriter& json, const BulletState& record) {
    json.Open('{');
    BULLET_FIELDS(WRITE_FIELD)
    json.Close('}');
}
void Write(JsonWriter& json, const SpriteState& record) {
    json.Open('{');
    SPRITE_FIELDS(WRITE_FIELD)
    json.Close('}');
}
#undef WRITE_FIELD

template <typename T, size_t N>
void Write(JsonWriter& json, const T (&values)[N]) {
    json.Open('[');
    for (const T& v : values) Write(json, v);
    json.Close(']');
}

// The bullets are kept slot first (Bullets[i][p]) but written player first: two arrays of
// six slots, player 1's first.
void Write(JsonWriter& json, const BulletState (&bullets)[6][2]) {
    json.Open('[');
    for (int p = 0; p < 2; ++p) {
        json.Open('[');
        for (int i = 0; i < 6; ++i) Write(json, bullets[i][p]);
        json.Close(']');
    }
    json.Close(']');
}

// A handle as whether it holds an object.
template <typename T, HandleKind Kind>
void WriteHandle(JsonWriter& json, const Handle<T, Kind>& handle) {
    json.Value(!handle.IsEmpty());
}

template <typename H, size_t N>
void WriteHandle(JsonWriter& json, const H (&handles)[N]) {
    json.Open('[');
    for (const H& h : handles) WriteHandle(json, h);
    json.Close(']');
}

void WorldState(JsonWriter& json) {
#define WRITE_GLOBAL(type, name, dimensions) Member(json, #name, name);
    WORLD_STATE(WRITE_GLOBAL)
#undef WRITE_GLOBAL
}

void FrameLoop(JsonWriter& json) {
    const FrameLoopValues loop = CurrentFrameLoopValues();
    Member(json, "FrameStartTick", loop.FrameStartTick);
    Member(json, "FrameCount", loop.FrameCount);
    Member(json, "Fps", loop.Fps);
    Member(json, "LastFpsTick", loop.LastFpsTick);
}

// Which platform objects exist (true) and which handles are empty (false).
void Handles(JsonWriter& json) {
    json.Key("handles");
    json.Open('{');
#define WRITE_HANDLE(type, name, dimensions) \
    json.Key(#name);                         \
    WriteHandle(json, name);
    WORLD_HANDLES(WRITE_HANDLE)
#undef WRITE_HANDLE
    json.Close('}');
}

}  // namespace

void WriteStateDump(std::string& out) {
    JsonWriter json(out);
    WorldState(json);
    FrameLoop(json);
    Handles(json);
}
