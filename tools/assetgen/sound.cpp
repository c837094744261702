#include "sound.h"

#include <algorithm>
#include <cmath>

#include "geometry.h"
#include "noise.h"
#include "picfile.h"

namespace assetgen {

namespace {

constexpr float kTwoPi = 2 * kPi;

int SamplesFor(float seconds) { return int(std::lround(seconds * kSampleRate)); }

float Seconds(int i) { return float(i) / kSampleRate; }

// A one-pole low-pass filter.
class LowPass {
public:
    float operator()(float input, float cutoffHz) {
        const float a = 1 - std::exp(-kTwoPi * cutoffHz / kSampleRate);
        state_ += a * (input - state_);
        return state_;
    }

private:
    float state_ = 0;
};

// An oscillator whose frequency may change every sample without jumps in its phase.
class Phase {
public:
    float Advance(float hz) {
        phase_ = std::fmod(phase_ + hz / kSampleRate, 1.0f);
        return phase_;
    }

private:
    float phase_ = 0;
};

float Sine(float phase) { return std::sin(kTwoPi * phase); }
float Triangle(float phase) { return 4 * std::fabs(phase - 0.5f) - 1; }

float White(Rng& rng) { return rng.Range(-1, 1); }

// 1 in the middle, rising and falling as raised cosines over the fades.
std::vector<float> FadeWindow(size_t length, float fadeIn, float fadeOut) {
    std::vector<float> window(length, 1.0f);
    const int in = SamplesFor(fadeIn), out = SamplesFor(fadeOut), n = int(length);
    for (int i = 0; i < in && i < n; ++i) window[size_t(i)] *= 0.5f - 0.5f * std::cos(kPi * float(i) / float(in));
    for (int i = 0; i < out && i < n; ++i)
        window[size_t(n - 1 - i)] *= 0.5f - 0.5f * std::cos(kPi * float(i) / float(out));
    return window;
}

// Fades the ends in and out, then takes away the mean in the window's shape, so that
// the ends stay silent and the mean comes out at zero.
void FadeAndCentre(std::vector<float>& wave, float fadeIn, float fadeOut) {
    const std::vector<float> window = FadeWindow(wave.size(), fadeIn, fadeOut);
    double sum = 0, weight = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        wave[i] *= window[i];
        sum += wave[i];
        weight += window[i];
    }
    const float offset = float(sum / weight);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] -= offset * window[i];
}

// A soft limiter: unity gain for quiet input, rounding off towards +-1.
float Limit(float v) { return std::tanh(v); }

// Fades, centres and scales the wave so that its peak is `peakDb` dBFS.
std::vector<int16_t> Finish(std::vector<float> wave, float peakDb, float fadeIn = 0.004f, float fadeOut = 0.008f) {
    FadeAndCentre(wave, fadeIn, fadeOut);
    float peak = 0;
    for (float v : wave) peak = std::max(peak, std::fabs(v));
    const float gain = peak > 0 ? std::pow(10.0f, peakDb / 20) / peak : 0.0f;
    std::vector<int16_t> samples(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) samples[i] = int16_t(std::lround(wave[i] * gain * 32767.0f));
    return samples;
}

}  // namespace

// A quick zap from about 1.5 kHz down to 350 Hz, with a short noise spit as it starts;
// silent by 95 ms, so held fire (a shot every 100 ms) never cuts it off while it sounds.
std::vector<int16_t> LaserSound() {
    std::vector<float> wave(size_t(SamplesFor(0.12f)));
    Phase tone, octave;
    Rng rng(11);
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float hz = 350 + 1150 * std::exp(-t / 0.028f);
        const float body = std::tanh(2.5f * Sine(tone.Advance(hz))) + 0.3f * Sine(octave.Advance(2.01f * hz));
        const float spit = t < 0.005f ? 0.6f * White(rng) * (1 - t / 0.005f) : 0.0f;
        const float fall = Smoothstep(0.092f, 0.05f, t);
        wave[i] = body * fall * (0.6f + 0.4f * std::exp(-t / 0.03f)) + spit;
    }
    return Finish(std::move(wave), -6.5f, 0.002f, 0.01f);
}

std::vector<int16_t> HitSound() {
    std::vector<float> wave(size_t(SamplesFor(0.15f)));
    Phase thump;
    Rng rng(22);
    LowPass tone;
    float held = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        if (i % 6 == 0) held = White(rng);  // sample-and-hold noise: a gritty crunch
        const float crunch = tone(held, 3200 - 15000 * t);
        const float body = Sine(thump.Advance(60 + 110 * std::exp(-t / 0.03f)));
        wave[i] = Limit(2.2f * (1.2f * crunch + 0.7f * body) * std::exp(-t / 0.05f));
    }
    return Finish(std::move(wave), -6.5f, 0.003f, 0.01f);
}

// A saturated thump falling from about 110 to 45 Hz, under a roar of noise whose low-pass
// closes from 4 kHz to 300 Hz over 0.4 s; limited before it is scaled, so no single
// crackle sets the level.
std::vector<int16_t> ExplodeSound() {
    std::vector<float> wave(size_t(SamplesFor(1.0f)));
    Phase thump;
    Rng rng(33);
    LowPass roar1, roar2;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float hz = 45 + 65 * std::exp(-t / 0.05f);
        const float boom = std::tanh(3.0f * Sine(thump.Advance(hz))) * std::exp(-t / 0.16f);
        const float cutoff = 300 * std::pow(4000.0f / 300.0f, Clamp01(1 - t / 0.4f));
        const float crackle = t < 0.25f && rng.Uniform() < 0.003f ? 3.0f : 1.0f;
        const float roar = roar2(roar1(White(rng) * crackle, cutoff), cutoff);
        const float body = 2.2f * roar * std::exp(-t / 0.3f);
        const float blow = 0.5f + 0.5f * std::exp(-t / 0.02f);  // the first instant hits hardest
        wave[i] = Limit(1.9f * blow * (0.8f * boom + body));
    }
    return Finish(std::move(wave), -1.0f, 0.002f, 0.05f);
}

std::vector<int16_t> HyperSound() {
    std::vector<float> wave(size_t(SamplesFor(0.6f)));
    Phase a, b, wobble;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float warble = 1 + 0.07f * Sine(wobble.Advance(13));
        const float hz = 220 * std::pow(8.0f, t / 0.6f) * warble;
        const float swell = Smoothstep(0, 0.05f, t) * (1 - Smoothstep(0.45f, 0.6f, t));
        wave[i] = (Triangle(a.Advance(hz)) + 0.6f * Triangle(b.Advance(hz * 1.505f))) * swell;
    }
    return Finish(std::move(wave), -5.7f);
}

// A sawtooth of whole harmonics below 9 kHz, each damped by `brightness`: the higher it
// is, the more harmonics come through, like a low-pass opening.
float Saw(float phase, float hz, float brightness) {
    float sum = 0;
    for (int k = 1; float(k) * hz < 9000; ++k)
        sum += std::sin(kTwoPi * std::fmod(phase * float(k), 1.0f)) * std::exp(-float(k) / brightness) / float(k);
    return sum;
}

// Short, short, short, long: three quick notes and a held one with vibrato, rising C E G C.
std::vector<int16_t> FanfareSound() {
    struct Note {
        float hz, start, length;
    };
    constexpr Note kNotes[] = {
        {523.25f, 0.0f, 0.09f}, {659.26f, 0.12f, 0.09f}, {783.99f, 0.24f, 0.09f}, {1046.5f, 0.36f, 0.45f}};
    std::vector<float> wave(size_t(SamplesFor(0.9f)));
    Phase phases[4];
    Phase vibrato;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        float sum = 0;
        for (size_t n = 0; n < 4; ++n) {
            const Note& note = kNotes[n];
            const float since = t - note.start;
            const float tail = n == 3 ? 0.06f : 0.012f;  // the quick notes stop short, leaving small gaps
            if (since < 0 || since > note.length + tail) continue;
            const bool held = n == 3;
            const float wobble = held ? 1 + 0.008f * Smoothstep(0.08f, 0.2f, since) * Sine(vibrato.Advance(5.5f)) : 1;
            const float hz = note.hz * wobble;
            const float attack = Smoothstep(0, 0.005f, since);
            const float release = 1 - Smoothstep(note.length - 0.01f, note.length + tail, since);
            const float sustain = held ? 0.75f + 0.25f * std::exp(-since / 0.1f) : 1.0f;
            const float brightness = 1.5f + 8.0f * Smoothstep(0, 0.04f, since);
            sum += Saw(phases[n].Advance(hz), hz, brightness) * attack * release * sustain;
        }
        wave[i] = sum;
    }
    return Finish(std::move(wave), -6.2f);
}

std::vector<Sound> SynthesiseAllSounds() {
    return {{"sound/Laser.wav", LaserSound()},
            {"sound/Hit.wav", HitSound()},
            {"sound/Explode.wav", ExplodeSound()},
            {"sound/Hyper.wav", HyperSound()},
            {"sound/Fanfare.wav", FanfareSound()}};
}

std::string WavBytes(const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    picfile::PutLittle32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    picfile::PutLittle32(out, 16);
    picfile::PutLittle16(out, 1);  // PCM
    picfile::PutLittle16(out, 1);  // mono
    picfile::PutLittle32(out, kSampleRate);
    picfile::PutLittle32(out, kSampleRate * 2);
    picfile::PutLittle16(out, 2);
    picfile::PutLittle16(out, 16);
    out += "data";
    picfile::PutLittle32(out, dataBytes);
    for (int16_t s : samples) picfile::PutLittle16(out, uint16_t(s));
    return out;
}

}  // namespace assetgen
