#include "title.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "donut.h"
#include "palette.h"
#include "raster.h"
#include "text.h"

namespace assetgen {

namespace {

constexpr int kSamplesPerSide = 4;
constexpr int kWide = kTitleWidth * kSamplesPerSide, kHigh = kTitleHeight * kSamplesPerSide;
constexpr float kOutline = 2.6f * kSamplesPerSide;  // outline width, in samples
constexpr int kShadowShift = 3 * kSamplesPerSide;

enum class Layer : uint8_t { Empty, Shadow, Outline, Gold, Pink };

struct Canvas {
    std::vector<Layer> layers = std::vector<Layer>(size_t(kWide) * kHigh, Layer::Empty);
    Layer& at(int x, int y) { return layers[size_t(y) * kWide + size_t(x)]; }
    Layer at(int x, int y) const { return layers[size_t(y) * kWide + size_t(x)]; }
};

// Exact squared distance transform along one line (Felzenszwalb and Huttenlocher).
void DistanceLine(std::vector<float>& f) {
    const int n = int(f.size());
    std::vector<float> d(f.size()), z(f.size() + 1);
    std::vector<int> v(f.size());
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<float>::infinity();
    z[1] = std::numeric_limits<float>::infinity();
    for (int q = 1; q < n; ++q) {
        float s = 0;
        while (true) {
            const int p = v[size_t(k)];
            s = ((f[size_t(q)] + float(q * q)) - (f[size_t(p)] + float(p * p))) / float(2 * q - 2 * p);
            if (s > z[size_t(k)] || k == 0) break;
            --k;
        }
        if (s <= z[size_t(k)]) s = z[size_t(k)];
        ++k;
        v[size_t(k)] = q;
        z[size_t(k)] = s;
        z[size_t(k) + 1] = std::numeric_limits<float>::infinity();
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[size_t(k) + 1] < float(q)) ++k;
        const int p = v[size_t(k)];
        d[size_t(q)] = float((q - p) * (q - p)) + f[size_t(p)];
    }
    f = d;
}

// Squared distance of every sample from the nearest inked one.
std::vector<float> DistanceFromInk(const Canvas& canvas) {
    constexpr float kFar = 1e12f;
    std::vector<float> dist(canvas.layers.size());
    for (size_t i = 0; i < dist.size(); ++i) dist[i] = canvas.layers[i] >= Layer::Gold ? 0.0f : kFar;
    std::vector<float> line;
    for (int y = 0; y < kHigh; ++y) {
        line.assign(dist.begin() + y * kWide, dist.begin() + (y + 1) * kWide);
        DistanceLine(line);
        std::copy(line.begin(), line.end(), dist.begin() + y * kWide);
    }
    line.resize(kHigh);
    for (int x = 0; x < kWide; ++x) {
        for (int y = 0; y < kHigh; ++y) line[size_t(y)] = dist[size_t(y) * kWide + size_t(x)];
        DistanceLine(line);
        for (int y = 0; y < kHigh; ++y) dist[size_t(y) * kWide + size_t(x)] = line[size_t(y)];
    }
    return dist;
}

void Stamp(Canvas& canvas, const Coverage& ink, int left, int top, Layer layer) {
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.at(x, y) >= 0.5f && left + x >= 0 && left + x < kWide && top + y >= 0 && top + y < kHigh)
                canvas.at(left + x, top + y) = layer;
}

// `text` at the largest size, up to `largest`, at which it fits in `width` samples.
std::optional<Coverage> FittedText(const std::string& text, int largest, int width) {
    const auto probe = RenderText(kBoldFont, largest, text, 0);
    if (!probe) return std::nullopt;
    for (int size = std::min(largest, largest * width / probe->width + 2); size > 8; --size) {
        auto ink = RenderText(kBoldFont, size, text, 0);
        if (ink && ink->width <= width) return ink;
    }
    return std::nullopt;
}

void AddOutlineAndShadow(Canvas& canvas) {
    const std::vector<float> dist = DistanceFromInk(canvas);
    const Canvas letters = canvas;
    for (int y = 0; y < kHigh; ++y)
        for (int x = 0; x < kWide; ++x) {
            if (letters.at(x, y) != Layer::Empty) continue;
            if (dist[size_t(y) * kWide + size_t(x)] <= kOutline * kOutline) {
                canvas.at(x, y) = Layer::Outline;
                continue;
            }
            const int sx = x - kShadowShift, sy = y - kShadowShift;
            if (sx >= 0 && sy >= 0 && dist[size_t(sy) * kWide + size_t(sx)] <= kOutline * kOutline)
                canvas.at(x, y) = Layer::Shadow;
        }
}

Vec3 LayerColour(Layer layer, float y) {
    const float v = y / kHigh;  // 0 at the top of the picture
    switch (layer) {
        case Layer::Gold: {
            // Bright at the top of each line, deep orange at its foot, with a shine band.
            const float line = std::fmod(v * 2.05f, 1.0f);
            const float shine = std::exp(-std::pow((line - 0.3f) / 0.08f, 2.0f));
            return RampColour(Ramp::TitleFill, Clamp01(1.0f - 0.85f * line + 0.3f * shine));
        }
        case Layer::Pink:
            return RampColour(Ramp::Icing, Clamp01(1.0f - 0.8f * (v - 0.5f) * 2.0f));
        case Layer::Outline:
            return RampColour(Ramp::TitleEdge, 0.35f);
        case Layer::Shadow:
            return RampColour(Ramp::TitleEdge, 0.0f);
        case Layer::Empty:
            break;
    }
    return {};
}

void OverlayDonut(picfile::Indexed& title, int frame, int left, int top) {
    const picfile::Indexed donut = DrawDonutFrame(frame)[1];
    for (int y = 0; y < donut.height; ++y)
        for (int x = 0; x < donut.width; ++x)
            if (donut.at(x, y) != kKeyIndex && title.at(left + x, top + y) == kKeyIndex)
                title.at(left + x, top + y) = donut.at(x, y);
}

}  // namespace

std::optional<picfile::Indexed> DrawTitle() {
    const auto name = FittedText("Quibbleton!", 66 * kSamplesPerSide, kWide - 14 * kSamplesPerSide);
    const auto two = RenderText(kBoldFont, 64 * kSamplesPerSide, "2", 0);
    if (!name || !two) return std::nullopt;
    Canvas canvas;
    Stamp(canvas, *name, (kWide - name->width) / 2 - kShadowShift / 2, 6 * kSamplesPerSide, Layer::Gold);
    Stamp(canvas, *two, (kWide - two->width) / 2 - kShadowShift / 2, kHigh - two->height - 8 * kSamplesPerSide,
          Layer::Pink);
    AddOutlineAndShadow(canvas);

    const ColourSet colours{Ramp::TitleFill, Ramp::TitleEdge, Ramp::Icing};
    picfile::Indexed title = ResolvePixels(
        kTitleWidth, kTitleHeight, kSamplesPerSide,
        [&](int sx, int sy) -> std::optional<Vec3> {
            const Layer layer = canvas.at(sx, sy);
            if (layer == Layer::Empty) return std::nullopt;
            return LayerColour(layer, float(sy));
        },
        colours);
    OverlayDonut(title, 3, 84, 84);
    OverlayDonut(title, 33, 188, 84);
    return title;
}

}  // namespace assetgen
