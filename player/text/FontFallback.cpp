#include "player/text/FontFallback.h"

#include <QFont>

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <memory>

namespace {

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct CharSetFree {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

int Supported(const QRawFont& raw, const std::vector<char32_t>& letters)
{
    int count = 0;
    for (char32_t c : letters)
        count += raw.supportsCharacter(uint(c)) ? 1 : 0;
    return count;
}

}  // namespace

bool NeedsNoGlyph(char32_t c)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
    case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

QRawFont FallbackRawFont(const QFont& font, const std::vector<char32_t>& missing)
{
    if (missing.empty())
        return {};
    std::unique_ptr<FcCharSet, CharSetFree> wanted(FcCharSetCreate());
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    if (!wanted || !pattern)
        return {};
    for (char32_t c : missing)
        FcCharSetAddChar(wanted.get(), FcChar32(c));
    const QByteArray family = font.family().toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(int(font.weight())));
    FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetFree> sorted(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted)
        return {};

    // The nearest font that has the most of the letters; the sort puts the nearest first.
    QRawFont best;
    int bestCount = 0;
    for (int i = 0; i < sorted->nfont && bestCount < int(missing.size()); ++i) {
        FcCharSet* has = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch
            || int(FcCharSetIntersectCount(wanted.get(), has)) <= bestCount
            || FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch)
            continue;
        // The family through Qt's own font matching, at the text's size, weight and slant; its
        // letters are checked again, since Qt may match the family to another file.
        QFont candidate(font);
        const QString familyName = QString::fromUtf8(reinterpret_cast<const char*>(name));
        candidate.setFamily(familyName);
        candidate.setFamilies({familyName});
        const QRawFont raw = QRawFont::fromFont(candidate);
        if (!raw.isValid())
            continue;
        const int count = Supported(raw, missing);
        if (count > bestCount) {
            best = raw;
            bestCount = count;
        }
    }
    return best;
}
