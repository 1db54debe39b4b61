#pragma once
// How well text reads on its ground, measured on the drawn pixels with the contrast ratio of the
// web's accessibility guidelines (WCAG 2): a formula of its own, independent of how a control
// picks or paints its colours.
#include <QColor>
#include <QHash>
#include <QImage>

#include <cmath>

namespace testsupport {

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
inline double RelativeLuminance(const QColor& colour)
{
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// 1 (no contrast) to 21 (black on white); 4.5 is the least for ordinary text.
inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct tTextContrast {
    QColor text;    // the colour most of the letters' pixels have
    QColor ground;  // the average colour beneath those pixels
    double ratio = 0;
    int pixels = 0;  // how many pixels the text changed
};

// From two pictures of the same control, one with its text and one without: the pixels the text
// changed, the colour most of them share (the letters' fill; edges and shadows are fewer) and
// what lies beneath those pixels in the picture without the text.
inline tTextContrast MeasureTextContrast(const QImage& withText, const QImage& withoutText)
{
    const QImage a = withText.convertToFormat(QImage::Format_RGB32);
    const QImage b = withoutText.convertToFormat(QImage::Format_RGB32);
    tTextContrast result;
    if (a.size() != b.size())
        return result;
    const auto bucket = [](QRgb c) { return (qRed(c) / 24) * 10000 + (qGreen(c) / 24) * 100 + qBlue(c) / 24; };
    QHash<int, int> counts;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60) {
                ++counts[bucket(p)];
                ++result.pixels;
            }
        }
    int best = -1, bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    if (best < 0)
        return result;
    double tr = 0, tg = 0, tb = 0, gr = 0, gg = 0, gb = 0;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (bucket(p) != best ||
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) <= 60)
                continue;
            tr += qRed(p), tg += qGreen(p), tb += qBlue(p);
            gr += qRed(q), gg += qGreen(q), gb += qBlue(q);
            ++n;
        }
    result.text = QColor(int(tr / n), int(tg / n), int(tb / n));
    result.ground = QColor(int(gr / n), int(gg / n), int(gb / n));
    result.ratio = ContrastRatio(result.text, result.ground);
    return result;
}

}  // namespace testsupport
