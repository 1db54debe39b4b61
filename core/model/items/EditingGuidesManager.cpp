#include "core/model/items/EditingGuidesManager.h"

namespace {

constexpr int kSnapDistance = 6;
constexpr quint16 kPositionMask = 0x7FFF;
constexpr quint16 kFlagBit = 0x8000;

}  // namespace

quint16 HexWordToInt(const QString& text)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    quint16 value = 0;
    for (QChar c : text) {
        const qsizetype d = digits.indexOf(c);
        value = quint16(value * 16 + (d < 0 ? 0 : d));
    }
    return value;
}

int tGuidesManager::Add(std::unique_ptr<tGuide> guide)
{
    Items.push_back(std::move(guide));
    return int(Items.size()) - 1;
}

int tGuidesManager::Add(quint16 position, quint8 flag)
{
    return Add(std::make_unique<tGuide>(position, flag));
}

void tGuidesManager::Delete(int index)
{
    if (index >= 0 && index < Count())
        Items.erase(Items.begin() + index);
}

void tGuidesManager::Clear()
{
    Items.clear();
}

int tGuidesManager::Count() const
{
    return int(Items.size());
}

tGuide* tGuidesManager::GetGuide(int index) const
{
    return index >= 0 && index < Count() ? Items[std::size_t(index)].get() : nullptr;
}

int tGuidesManager::FindGuideNear(int x, int y) const
{
    for (int i = 0; i < Count(); ++i) {
        const tGuide& g = *Items[std::size_t(i)];
        const int d = std::abs(int(g.Position) - (g.Flag ? y : x));
        if (d < kSnapDistance)
            return i;
    }
    return -1;
}

QString tGuidesManager::SaveToText() const
{
    QString out;
    out.reserve(Count() * 4);
    for (const auto& g : Items) {
        const quint16 word = quint16((g->Flag ? kFlagBit : 0) | (g->Position & kPositionMask));
        out += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

void tGuidesManager::LoadFromText(const QString& text)
{
    Clear();
    const QString upper = text.toUpper();
    // Groups start at every fourth character while the start lies before the last character,
    // so the last group may be short and one character left over is ignored.
    for (qsizetype start = 0; start + 1 < upper.size(); start += 4) {
        const quint16 value = HexWordToInt(upper.mid(start, 4));
        Add(quint16(value & kPositionMask), quint8(value & kFlagBit ? 1 : 0));
    }
}
