// SPDX-License-Identifier: GPL-3.0-or-later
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

enum class Layer : uint8_t { Empty, Shadow, Outline, Gold, Pink, Donut };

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

// `text` at the largest size, up to `largest`, at which it fits in `width` samples; the
// size chosen goes to `size`.
std::optional<Coverage> FittedText(const std::string& text, int largest, int width, int& size) {
    const auto probe = RenderText(kBoldFont, largest, text, 0);
    if (!probe) return std::nullopt;
    for (size = std::min(largest, largest * width / probe->width + 2); size > 8; --size) {
        auto ink = RenderText(kBoldFont, size, text, 0);
        if (ink && ink->width <= width) return ink;
    }
    return std::nullopt;
}

// A lit bevel one pixel wide: +1 on the letters' upper left edges, -1 on their lower right.
int Bevel(const Canvas& canvas, int x, int y) {
    const Layer layer = canvas.at(x, y);
    const auto same = [&](int dx, int dy) {
        const int sx = x + dx, sy = y + dy;
        return sx >= 0 && sy >= 0 && sx < kWide && sy < kHigh && canvas.at(sx, sy) == layer;
    };
    constexpr int k = kSamplesPerSide;
    if (!same(-k, -k) || !same(0, -k)) return 1;
    if (!same(k, k) || !same(0, k)) return -1;
    return 0;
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

// `along` runs from 0 at the top of the letter's line to 1 at its foot.
Vec3 LayerColour(Layer layer, float along, int bevel) {
    switch (layer) {
        case Layer::Gold: {
            // Bright at the top of the line, deep orange at its foot, with a shine band.
            const float shine = std::exp(-std::pow((along - 0.3f) / 0.08f, 2.0f));
            return RampColour(Ramp::TitleFill, Clamp01(1.0f - 0.85f * along + 0.3f * shine + 0.45f * float(bevel)));
        }
        case Layer::Pink:
            return RampColour(Ramp::Icing, Clamp01(0.95f - 0.55f * along + 0.3f * float(bevel)));
        case Layer::Outline:
            return RampColour(Ramp::TitleEdge, 0.35f);
        case Layer::Shadow:
            return RampColour(Ramp::TitleEdge, 0.0f);
        case Layer::Empty:
        case Layer::Donut:
            break;
    }
    return {};
}

constexpr int kDonutAcross = 24;  // smaller than any donut in play: these are ornaments

// The donut of `frame` at its ornament size, marked into the canvas so that the outline
// rings it, and kept to be laid over the letters' pixels.
picfile::Indexed PlaceDonut(Canvas& canvas, int frame, int left, int top) {
    const picfile::Indexed donut = DrawDonutFrameAt(frame, kDonutAcross);
    for (int y = 0; y < donut.height * kSamplesPerSide; ++y)
        for (int x = 0; x < donut.width * kSamplesPerSide; ++x)
            if (donut.at(x / kSamplesPerSide, y / kSamplesPerSide) != kKeyIndex)
                canvas.at(left * kSamplesPerSide + x, top * kSamplesPerSide + y) = Layer::Donut;
    return donut;
}

void OverlayDonut(picfile::Indexed& title, const picfile::Indexed& donut, int left, int top) {
    for (int y = 0; y < donut.height; ++y)
        for (int x = 0; x < donut.width; ++x)
            if (donut.at(x, y) != kKeyIndex) title.at(left + x, top + y) = donut.at(x, y);
}

}  // namespace

std::optional<picfile::Indexed> DrawTitle() {
    int size = 0;
    const auto name = FittedText("Quibbleton!", 66 * kSamplesPerSide, kWide - 14 * kSamplesPerSide, size);
    // The "2" stands as tall as the capitals of the name, nine clear rows under it.
    const auto two = name ? RenderText(kBoldFont, size, "2", 0) : std::nullopt;
    if (!name || !two) return std::nullopt;
    constexpr int kRowGap = 9 * kSamplesPerSide + 2 * int(kOutline) + kShadowShift;
    // The two lines, with their outline and shadow, stand in the middle of the picture.
    const int drawnHeight = name->height + kRowGap + two->height + int(kOutline) + kShadowShift;
    const int nameTop = (kHigh - drawnHeight) / 2 + int(kOutline);
    const int twoTop = nameTop + name->height + kRowGap;
    const int twoLeft = (kWide - two->width) / 2 - kShadowShift / 2;
    Canvas canvas;
    Stamp(canvas, *name, (kWide - name->width) / 2 - kShadowShift / 2, nameTop, Layer::Gold);
    Stamp(canvas, *two, twoLeft, twoTop, Layer::Pink);
    const int donutTop = (twoTop + two->height / 2) / kSamplesPerSide - kDonutAcross / 2;
    const int leftDonut = twoLeft / kSamplesPerSide - 14 - kDonutAcross;
    const int rightDonut = (twoLeft + two->width) / kSamplesPerSide + 14;
    const picfile::Indexed left = PlaceDonut(canvas, 7, leftDonut, donutTop);
    const picfile::Indexed right = PlaceDonut(canvas, 37, rightDonut, donutTop);
    const Canvas letters = canvas;
    AddOutlineAndShadow(canvas);

    const ColourSet colours{Ramp::TitleFill, Ramp::TitleEdge, Ramp::Icing};
    picfile::Indexed title = ResolvePixels(
        kTitleWidth, kTitleHeight, kSamplesPerSide,
        [&](int sx, int sy) -> std::optional<Vec3> {
            const Layer layer = canvas.at(sx, sy);
            if (layer == Layer::Empty) return std::nullopt;
            const bool inName = sy < twoTop - kRowGap / 2;
            const int top = inName ? nameTop : twoTop, height = inName ? name->height : two->height;
            const float along = Clamp01(float(sy - top) / float(height));
            return LayerColour(layer, along, layer >= Layer::Gold ? Bevel(letters, sx, sy) : 0);
        },
        colours);
    OverlayDonut(title, left, leftDonut, donutTop);
    OverlayDonut(title, right, rightDonut, donutTop);
    return title;
}

}  // namespace assetgen
