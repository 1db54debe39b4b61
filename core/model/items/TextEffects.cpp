#include "core/model/items/TextEffects.h"
#include <type_traits>

bool tTextEffects::HasOutline() const
{
    return outlineOn && outlineWidth > 0;
}

bool tTextEffects::HasShadow() const
{
    return shadowOn && shadowDistance > 0;
}

tTextEffects DefaultTextEffects()
{
    tTextEffects effects;
    effects.outlineWidth = 2;
    effects.shadowAngle = 45;
    effects.shadowDistance = 2;
    return effects;
}

QStringList TextEffectsToStrings(const tTextEffects& e)
{
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {flag(e.outlineOn), flag(e.shadowOn), flag(e.pictureOn),
            QString::number(e.outlineWidth), QString::number(e.outlineColour),
            QString::number(e.shadowAngle), QString::number(e.shadowColour),
            QString::number(e.shadowDistance), QString::number(e.backgroundColour),
            e.pictureFile};
}

tTextEffects StringsToTextEffects(const QStringList& values)
{
    tTextEffects e = DefaultTextEffects();
    if (values.size() <= 8)
        return e;
    auto number = [&](int index, auto& field) {
        bool ok = false;
        const qlonglong v = values[index].trimmed().toLongLong(&ok);
        if (ok)
            field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    };
    e.outlineOn = values[0] == QLatin1String("1");
    e.shadowOn = values[1] == QLatin1String("1");
    e.pictureOn = values[2] == QLatin1String("1");
    number(3, e.outlineWidth);
    number(4, e.outlineColour);
    number(5, e.shadowAngle);
    number(6, e.shadowColour);
    number(7, e.shadowDistance);
    number(8, e.backgroundColour);
    e.pictureFile = values.size() >= 10 ? values[9] : QString();
    return e;
}
