// The state dump for testers: every world-state global under its own name, as JSON.
// Floats are written in their shortest form that reads back to the same value.
#include "core.h"

#include <charconv>
#include <cmath>
#include <concepts>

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

template <typename T>
void Member(JsonWriter& json, const char* name, T value) {
    json.Key(name);
    json.Value(value);
}

template <typename T, size_t N>
void ArrayMember(JsonWriter& json, const char* name, const T (&values)[N]) {
    json.Key(name);
    json.Open('[');
    for (const T& v : values) json.Value(v);
    json.Close(']');
}

void Ship(JsonWriter& json, const ShipState& s) {
    json.Open('{');
    Member(json, "X", s.X);
    Member(json, "Y", s.Y);
    Member(json, "SrcLeft", s.SrcLeft);
    Member(json, "SrcTop", s.SrcTop);
    Member(json, "VX", s.VX);
    Member(json, "VY", s.VY);
    Member(json, "MaxSpeed", s.MaxSpeed);
    Member(json, "Thrust", s.Thrust);
    Member(json, "Frame", s.Frame);
    Member(json, "FramesPerRow", s.FramesPerRow);
    Member(json, "Width", s.Width);
    Member(json, "Height", s.Height);
    Member(json, "Active", s.Active);
    json.Close('}');
}

void Bullet(JsonWriter& json, const BulletState& b) {
    json.Open('{');
    Member(json, "X", b.X);
    Member(json, "Y", b.Y);
    Member(json, "VX", b.VX);
    Member(json, "VY", b.VY);
    Member(json, "Width", b.Width);
    Member(json, "Height", b.Height);
    Member(json, "Active", b.Active);
    Member(json, "Lifetime", b.Lifetime);
    Member(json, "Age", b.Age);
    json.Close('}');
}

void Sprite(JsonWriter& json, const SpriteState& s) {
    json.Open('{');
    Member(json, "X", s.X);
    Member(json, "Y", s.Y);
    Member(json, "VX", s.VX);
    Member(json, "VY", s.VY);
    Member(json, "Active", s.Active);
    Member(json, "Points", s.Points);
    Member(json, "Frame", s.Frame);
    Member(json, "LastFrame", s.LastFrame);
    Member(json, "FrameDelay", s.FrameDelay);
    Member(json, "DelayCount", s.DelayCount);
    Member(json, "FramesPerRow", s.FramesPerRow);
    Member(json, "Width", s.Width);
    Member(json, "Height", s.Height);
    ArrayMember(json, "HitLeft", s.HitLeft);
    ArrayMember(json, "HitRight", s.HitRight);
    ArrayMember(json, "HitTop", s.HitTop);
    ArrayMember(json, "HitBottom", s.HitBottom);
    json.Close('}');
}

template <size_t N>
void Sprites(JsonWriter& json, const char* name, const SpriteState (&sprites)[N]) {
    json.Key(name);
    json.Open('[');
    for (const SpriteState& s : sprites) Sprite(json, s);
    json.Close(']');
}

void Records(JsonWriter& json) {
    json.Key("Ships");
    json.Open('[');
    for (const ShipState& s : Ships) Ship(json, s);
    json.Close(']');
    json.Key("Bullets");
    json.Open('[');
    for (int p = 0; p < 2; ++p) {
        json.Open('[');
        for (int i = 0; i < 6; ++i) Bullet(json, Bullets[i][p]);
        json.Close(']');
    }
    json.Close(']');
    Sprites(json, "DonutsBig", DonutsBig);
    Sprites(json, "DonutsMed", DonutsMed);
    Sprites(json, "DonutsSmall", DonutsSmall);
    Sprites(json, "Asteroids", Asteroids);
    Sprites(json, "Explosions", Explosions);
}

void Scalars(JsonWriter& json) {
    ArrayMember(json, "Lives", Lives);
    ArrayMember(json, "Score", Score);
    ArrayMember(json, "NextLifeScore", NextLifeScore);
    ArrayMember(json, "LastTurnTick", LastTurnTick);
    ArrayMember(json, "LastThrustTick", LastThrustTick);
    ArrayMember(json, "LastHyperspaceTick", LastHyperspaceTick);
    ArrayMember(json, "LastFireTick", LastFireTick);
    ArrayMember(json, "TurnTimerSet", TurnTimerSet);
    ArrayMember(json, "ThrustTimerSet", ThrustTimerSet);
    ArrayMember(json, "HyperspaceTimerSet", HyperspaceTimerSet);
    ArrayMember(json, "FireTimerSet", FireTimerSet);
    Member(json, "Level", Level);
    Member(json, "SpeedFactor", SpeedFactor);
    Member(json, "RocksLeft", RocksLeft);
    Member(json, "LevelStartTick", LevelStartTick);
    Member(json, "PlayerCount", PlayerCount);
    Member(json, "ShowFps", ShowFps);
    Member(json, "ShowTime", ShowTime);
    Member(json, "MaxFrameRate", MaxFrameRate);
    Member(json, "JoysticksOn", JoysticksOn);
    Member(json, "ExtraLifeShowing", ExtraLifeShowing);
    Member(json, "ExtraLifeUntil", ExtraLifeUntil);
    Member(json, "NextHit", NextHit);
}

void FrameLoop(JsonWriter& json) {
    const FrameLoopValues loop = CurrentFrameLoopValues();
    Member(json, "FrameStartTick", loop.FrameStartTick);
    Member(json, "FrameCount", loop.FrameCount);
    Member(json, "Fps", loop.Fps);
    Member(json, "LastFpsTick", loop.LastFpsTick);
}

template <typename Handle>
void HandleMember(JsonWriter& json, const char* name, const Handle& handle) {
    Member(json, name, !handle.IsEmpty());
}

template <typename Handle, size_t N>
void HandleArray(JsonWriter& json, const char* name, const Handle (&handles)[N]) {
    json.Key(name);
    json.Open('[');
    for (const Handle& h : handles) json.Value(!h.IsEmpty());
    json.Close(']');
}

// Which platform objects exist (true) and which handles are empty (false).
void Handles(JsonWriter& json) {
    json.Key("handles");
    json.Open('{');
    HandleMember(json, "dd", dd);
    HandleMember(json, "ddsFront", ddsFront);
    HandleMember(json, "ddsBack", ddsBack);
    HandleMember(json, "ddPalette", ddPalette);
    HandleMember(json, "ddsTitle", ddsTitle);
    HandleArray(json, "ddsShip", ddsShip);
    HandleMember(json, "ddsBullet", ddsBullet);
    HandleMember(json, "ddsDonutsBig", ddsDonutsBig);
    HandleMember(json, "ddsDonutMed", ddsDonutMed);
    HandleMember(json, "ddsDonutSmall", ddsDonutSmall);
    HandleArray(json, "ddsAsteroid", ddsAsteroid);
    HandleMember(json, "ddsExplosion", ddsExplosion);
    HandleMember(json, "ds", ds);
    HandleArray(json, "dsbExplode", dsbExplode);
    HandleArray(json, "dsbFanfare", dsbFanfare);
    HandleArray(json, "dsbHyper", dsbHyper);
    HandleArray(json, "dsbLaser", dsbLaser);
    HandleMember(json, "dsbHit", dsbHit);
    HandleArray(json, "dsbHits", dsbHits);
    HandleMember(json, "dsbPrimary", dsbPrimary);
    HandleMember(json, "di", di);
    HandleMember(json, "didKeyboard", didKeyboard);
    HandleArray(json, "didJoystick", didJoystick);
    json.Close('}');
}

}  // namespace

void WriteStateDump(std::string& out) {
    JsonWriter json(out);
    Records(json);
    Scalars(json);
    FrameLoop(json);
    Handles(json);
}
