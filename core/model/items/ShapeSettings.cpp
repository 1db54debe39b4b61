#include "core/model/items/ShapeSettings.h"

#include <optional>

namespace {

// A decimal integer of a line, as 32 bits. Colours may have been stored signed or unsigned.
std::optional<int64_t> ReadInteger(const QString& line)
{
    bool ok = false;
    const qlonglong v = line.trimmed().toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > int64_t(UINT32_MAX))
        return std::nullopt;
    return v;
}

}  // namespace

QStringList ShapeSettingsToStrings(const tShapeSettings& s)
{
    auto colour = [](uint32_t c) { return QString::number(int32_t(c)); };
    return {
        QString::number(s.kind), QString::number(s.cornerRadius), QString::number(s.cornerCut),
        QString::number(s.lineWidth), QString::number(s.rotation), QString::number(s.starVariant),
        QString::number(s.borderWidth), colour(s.borderColour), colour(s.fillColour1),
        colour(s.fillColour2), QString::number(s.fillAngle), QString::number(s.shadowDistance),
        QString::number(s.shadowAngle), colour(s.shadowColour), colour(s.backgroundColour1),
        colour(s.backgroundColour2), QString::number(s.backgroundAngle),
        s.borderOn ? "1" : "0", s.fillOn ? "1" : "0", s.shadowOn ? "1" : "0", s.backgroundOn ? "1" : "0",
    };
}

void StringsToShapeSettings(const QStringList& lines, tShapeSettings& s)
{
    if (lines.size() <= 20) {
        s = tShapeSettings();
        return;
    }
    using Setter = void (*)(tShapeSettings&, int64_t);
    static const Setter setters[] = {
        [](tShapeSettings& r, int64_t v) { r.kind = uint8_t(v); },
        [](tShapeSettings& r, int64_t v) { r.cornerRadius = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.cornerCut = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.lineWidth = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.rotation = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.starVariant = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.borderWidth = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.borderColour = uint32_t(v); },
        [](tShapeSettings& r, int64_t v) { r.fillColour1 = uint32_t(v); },
        [](tShapeSettings& r, int64_t v) { r.fillColour2 = uint32_t(v); },
        [](tShapeSettings& r, int64_t v) { r.fillAngle = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.shadowDistance = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.shadowAngle = int32_t(uint32_t(v)); },
        [](tShapeSettings& r, int64_t v) { r.shadowColour = uint32_t(v); },
        [](tShapeSettings& r, int64_t v) { r.backgroundColour1 = uint32_t(v); },
        [](tShapeSettings& r, int64_t v) { r.backgroundColour2 = uint32_t(v); },
        [](tShapeSettings& r, int64_t v) { r.backgroundAngle = int32_t(uint32_t(v)); },
    };
    int line = 0;
    for (const Setter set : setters) {
        const auto v = ReadInteger(lines[line++]);
        if (!v)
            return;
        set(s, *v);
    }
    bool* flags[] = {&s.borderOn, &s.fillOn, &s.shadowOn, &s.backgroundOn};
    for (bool* flag : flags) {
        const QString& text = lines[line++];
        if (!ReadInteger(text))
            return;
        *flag = text == QLatin1String("1");
    }
}
