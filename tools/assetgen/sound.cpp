#include "sound.h"

#include <algorithm>
#include <cmath>

#include "geometry.h"
#include "noise.h"
#include "picfile.h"

namespace assetgen {

namespace {

constexpr float kPeak = 0.8414f;  // -1.5 dBFS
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

std::vector<int16_t> Finish(std::vector<float> wave, float fadeIn = 0.004f, float fadeOut = 0.008f) {
    FadeAndCentre(wave, fadeIn, fadeOut);
    float peak = 0;
    for (float v : wave) peak = std::max(peak, std::fabs(v));
    const float gain = peak > 0 ? kPeak / peak : 0.0f;
    std::vector<int16_t> samples(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) samples[i] = int16_t(std::lround(wave[i] * gain * 32767.0f));
    return samples;
}

}  // namespace

std::vector<int16_t> LaserSound() {
    std::vector<float> wave(size_t(SamplesFor(0.2f)));
    Phase tone, octave;
    Rng rng(11);
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float hz = 170 + 1900 * std::exp(-t / 0.055f);
        const float body = std::tanh(3 * Sine(tone.Advance(hz))) + 0.35f * Sine(octave.Advance(2.01f * hz));
        wave[i] = (body + 0.08f * White(rng)) * std::exp(-t / 0.075f);
    }
    return Finish(std::move(wave), 0.003f, 0.01f);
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
        wave[i] = (1.2f * crunch + 0.7f * body) * std::exp(-t / 0.04f);
    }
    return Finish(std::move(wave), 0.003f, 0.01f);
}

std::vector<int16_t> ExplodeSound() {
    std::vector<float> wave(size_t(SamplesFor(1.0f)));
    Phase rumble;
    Rng rng(33);
    LowPass roar, deep;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float noise = White(rng);
        const float crackle = t < 0.25f && rng.Uniform() < 0.004f ? 4.0f * noise : 0.0f;
        const float body = roar(noise + crackle, 140 + 2600 * std::exp(-t / 0.12f));
        const float low = deep(noise, 180) * 3.0f + 0.5f * Sine(rumble.Advance(30 + 30 * std::exp(-t / 0.2f)));
        wave[i] = (body + low) * std::exp(-t / 0.28f);
    }
    return Finish(std::move(wave), 0.003f, 0.05f);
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
    return Finish(std::move(wave));
}

std::vector<int16_t> FanfareSound() {
    constexpr float kNotes[] = {523.25f, 659.26f, 783.99f, 1046.5f};  // C E G C, rising
    constexpr float kStep = 0.11f;
    std::vector<float> wave(size_t(SamplesFor(1.0f)));
    Phase phases[4];
    Phase vibrato;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float wobble = 1 + 0.006f * Smoothstep(0.45f, 0.7f, t) * Sine(vibrato.Advance(6));
        float sum = 0;
        for (int n = 0; n < 4; ++n) {
            const float start = kStep * float(n);
            if (t < start) continue;
            const float since = t - start;
            const float last = n == 3 ? 1.0f : 0.0f;
            const float envelope =
                Smoothstep(0, 0.006f, since) * (0.35f + 0.65f * std::exp(-since / (0.09f + 0.3f * last)));
            const float p = phases[n].Advance(kNotes[n] * wobble);
            // A few harmonics falling away: bright like a brass stab, without buzz.
            const float tone = Sine(p) + 0.5f * Sine(2 * p) + 0.3f * Sine(3 * p) + 0.15f * Sine(4 * p);
            sum += tone * envelope * (n == 3 ? 1.2f : 0.8f);
        }
        wave[i] = sum * (1 - Smoothstep(0.7f, 1.0f, t));
    }
    return Finish(std::move(wave));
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
