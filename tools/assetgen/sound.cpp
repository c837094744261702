// SPDX-License-Identifier: GPL-3.0-or-later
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

// A one-pole high-pass filter: what a low-pass takes away.
class HighPass {
public:
    float operator()(float input, float cutoffHz) { return input - low_(input, cutoffHz); }

private:
    LowPass low_;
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

// The peaks are set so that the busiest moment of play, both players' lasers, two hits
// and an explosion started within 50 ms of each other, sums to +1.7 dBFS at its highest
// (between the samples too): the SDL host's limiter, which holds its output at -1 dBFS,
// turns it down by less than 3 dB, and no sound alone reaches it. The levels keep the
// sounds in proportion: the laser well under the hit, the explosion above everything else.
constexpr float kLaserPeakDb = -14.8f, kHitPeakDb = -10.5f, kExplodePeakDb = -9.6f, kHyperPeakDb = -11.25f,
                kFanfarePeakDb = -8.6f;

// A square wave of whole odd harmonics below 9 kHz, so nothing folds back past the
// file's 11 kHz.
float Square(float phase, float hz) {
    float sum = 0;
    for (int k = 1; float(k) * hz < 9000; k += 2)
        sum += std::sin(kTwoPi * std::fmod(phase * float(k), 1.0f)) / float(k);
    return sum;
}

// A bright zap diving from 2.5 kHz towards 500 Hz: it bites in its first 15 ms, holds for
// 20 ms and is 40 dB down by 60 ms, so held fire (a shot every 100 ms) leaves gaps and a
// stream of shots does not tire the ear.
std::vector<int16_t> LaserSound() {
    std::vector<float> wave(size_t(SamplesFor(0.12f)));
    Phase tone, buzz;
    Rng rng(11);
    LowPass soften;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float hz = 500 + 2000 * std::exp(-t / 0.018f);
        const float body = 0.8f * Square(tone.Advance(hz), hz) + 0.35f * Sine(buzz.Advance(0.5f * hz));
        const float spit = t < 0.004f ? 0.4f * White(rng) * (1 - t / 0.004f) : 0.0f;
        const float hold = t < 0.02f ? 1.0f : std::exp(-(t - 0.02f) / 0.0075f);
        wave[i] = soften(body * hold + spit, 7000);
    }
    return Finish(std::move(wave), kLaserPeakDb, 0.001f, 0.01f);
}

// A gritty crunch over a falling thump, then a rumble that dies away over 200 ms.
std::vector<int16_t> HitSound() {
    std::vector<float> wave(size_t(SamplesFor(0.26f)));
    Phase thump;
    Rng rng(22);
    LowPass tone, rumble;
    HighPass dcBlock;
    float held = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        if (i % 6 == 0) held = White(rng);  // sample-and-hold noise: a gritty crunch
        const float crunch = tone(held, std::max(500.0f, 3200 - 15000 * t)) * std::exp(-t / 0.03f);
        const float body = Sine(thump.Advance(60 + 110 * std::exp(-t / 0.03f))) * std::exp(-t / 0.035f);
        const float tail = rumble(White(rng), 900) * std::exp(-t / 0.038f);
        wave[i] = dcBlock(Limit(3.5f * (1.2f * crunch + 0.7f * body + 1.1f * tail)), 30);
    }
    return Finish(std::move(wave), kHitPeakDb, 0.003f, 0.03f);
}

// A saturated thump falling from about 110 to 45 Hz under a roar of noise whose low-pass
// closes from 5 kHz to 700 Hz over 0.8 s, so small speakers keep its body; the roar decays
// slowly and sparse crackles pop out of it, until both fade out together. Limited before it is scaled, so no
// single crackle sets the level.
std::vector<int16_t> ExplodeSound() {
    std::vector<float> wave(size_t(SamplesFor(1.2f)));
    Phase thump;
    Rng rng(33), pops(34);
    LowPass roar1, roar2, popTone;
    float pop = 0, nextPop = 0.01f;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float hz = 45 + 65 * std::exp(-t / 0.05f);
        const float boom = std::tanh(3.0f * Sine(thump.Advance(hz))) * std::exp(-t / 0.2f);
        const float cutoff = 700 * std::pow(5000.0f / 700.0f, Clamp01(1 - t / 0.8f));
        const float roar = roar2(roar1(White(rng), cutoff), cutoff);
        const float fade = std::exp(-t / 0.45f);
        const float body = 2.4f * roar * fade;
        const float blow = 0.6f + 0.4f * std::exp(-t / 0.02f);  // the first instant hits hardest
        // Crackles: a sharp pop every 15 to 50 ms, standing out of the roar to the end.
        if (t >= nextPop) {
            pop = pops.Range(0.7f, 1.0f) * (pops.Uniform() < 0.5f ? -1.0f : 1.0f);
            nextPop = t + pops.Range(0.015f, 0.05f);
        }
        const float crackle = popTone(6.5f * pop * std::exp(-t / 0.9f), 3500);
        pop *= 0.85f;
        // The limiter holds the first 50 ms near its ceiling; easing off it after the
        // first instant keeps that instant the hardest.
        // From 0.45 s on everything, crackle too, dies away: 15 dB by 0.75 s, silent by 1 s.
        const float ending = t < 0.45f ? 1.0f : std::exp(-std::pow((t - 0.45f) / 0.22f, 2.0f));
        wave[i] =
            Limit(1.9f * blow * (0.8f * boom + body) + crackle) * (0.85f + 0.15f * std::exp(-t / 0.008f)) * ending;
    }
    return Finish(std::move(wave), kExplodePeakDb, 0.002f, 0.06f);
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
    return Finish(std::move(wave), kHyperPeakDb);
}

// A sawtooth of whole harmonics below 9 kHz, each damped by `brightness`: the higher it
// is, the more harmonics come through, like a low-pass opening.
float Saw(float phase, float hz, float brightness) {
    float sum = 0;
    for (int k = 1; float(k) * hz < 9000; ++k)
        sum += std::sin(kTwoPi * std::fmod(phase * float(k), 1.0f)) * std::exp(-float(k) / brightness) / float(k);
    return sum;
}

// Short, short, short, long: C, E and G, each with a second voice a third above it, then
// a held C major chord with vibrato on its top note.
std::vector<int16_t> FanfareSound() {
    struct Voice {
        float hz, start, length, level;
    };
    constexpr float kHeld = 0.36f, kHeldLength = 0.7f;
    constexpr Voice kVoices[] = {
        {523.25f, 0.0f, 0.09f, 1.0f},         {659.26f, 0.0f, 0.09f, 0.6f},          // C under E
        {659.26f, 0.12f, 0.09f, 1.0f},        {783.99f, 0.12f, 0.09f, 0.6f},         // E under G
        {783.99f, 0.24f, 0.09f, 1.0f},        {987.77f, 0.24f, 0.09f, 0.6f},         // G under B
        {1046.5f, kHeld, kHeldLength, 1.0f},  {783.99f, kHeld, kHeldLength, 0.55f},  // the chord: C6 over
        {659.26f, kHeld, kHeldLength, 0.55f}, {523.25f, kHeld, kHeldLength, 0.55f},  // G5, E5 and C5
    };
    constexpr size_t kCount = sizeof kVoices / sizeof kVoices[0];
    std::vector<float> wave(size_t(SamplesFor(1.15f)));
    Phase phases[kCount];
    Phase vibrato;
    for (size_t i = 0; i < wave.size(); ++i) {
        const float t = Seconds(int(i));
        const float wobble = Sine(vibrato.Advance(5.5f));
        float sum = 0;
        for (size_t n = 0; n < kCount; ++n) {
            const Voice& v = kVoices[n];
            const float since = t - v.start;
            const bool held = v.start == kHeld;
            const float tail = held ? 0.06f : 0.012f;  // the quick notes stop short, leaving small gaps
            if (since < 0 || since > v.length + tail) continue;
            const bool top = held && n == 6;
            const float hz = v.hz * (top ? 1 + 0.008f * Smoothstep(0.08f, 0.2f, since) * wobble : 1.0f);
            const float attack = Smoothstep(0, 0.005f, since);
            const float release = 1 - Smoothstep(v.length - 0.01f, v.length + tail, since);
            const float sustain = held ? 0.7f + 0.3f * std::exp(-since / 0.12f) : 1.0f;
            const float brightness = (v.level < 1 ? 1.0f : 1.5f) + 7.0f * Smoothstep(0, 0.04f, since);
            sum += v.level * Saw(phases[n].Advance(hz), hz, brightness) * attack * release * sustain;
        }
        wave[i] = sum;
    }
    return Finish(std::move(wave), kFanfarePeakDb);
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
