/*
 * Turns a text into small drawable groups, keeps one copy of each different group, and records the
 * order in which they appear. Analyse splits the text into runs by direction, script and line
 * feed, then either shapes a run with HarfBuzz or measures it character by character, and puts the
 * runs in visual order. BuildGroups reads those runs and fills the groups, the distinct list and
 * the sequence, so it has to be called after Analyse. Both kinds of run share one growing list of
 * fonts, in which index 0 is the text's own font and groups name their font by index.
 */
#include "player/text/UnicodeBreak.h"

#include "player/text/FontFallback.h"

#include <QFontMetrics>
#include <QRawFont>

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace {

// Scripts whose letters stand alone: their runs are measured character by character. Everything
// else (joining, reordering or combining scripts) is shaped.
bool IsSimpleScript(hb_script_t script)
{
    // The first three values remain only for a text without a letter of a definite script, such as
    // digits alone, because Analyse gives neutral characters the script of their neighbours before
    // it asks.
    switch (script) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_UNKNOWN:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_HANGUL:
    case HB_SCRIPT_BOPOMOFO:
        return true;
    default:
        return false;
    }
}

// One code point of the text with the UTF-16 position where it starts.
struct CodePoint {
    char32_t c;
    // Counts UTF-16 units, not code points: after a surrogate pair at 2 the next code point has 4
    // here.
    int at;
};

// Decodes surrogate pairs into one code point each. A surrogate without its partner is kept as a
// code point of its own, so every unit of the text stays covered.
std::vector<CodePoint> CodePoints(const QString& text)
{
    std::vector<CodePoint> out;
    out.reserve(size_t(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        const int at = i;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        out.push_back({c, at});
    }
    return out;
}

// HarfBuzz calls this whenever it needs a table of the font. The table is copied to the heap and
// the blob owns the copy, deleting it through the callback when the last reference goes. A null
// result tells HarfBuzz that the font has no such table.
hb_blob_t* FontTable(hb_face_t*, hb_tag_t tag, void* user)
{
    const auto* raw = static_cast<const QRawFont*>(user);
    // A tag packs four characters with the first in the highest byte, so 0x636D6170 becomes
    // "cmap".
    const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    auto* data = new QByteArray(raw->fontTable(name));
    if (data->isEmpty()) {
        delete data;
        return nullptr;
    }
    return hb_blob_create(data->constData(), unsigned(data->size()), HB_MEMORY_MODE_READONLY, data,
                          [](void* p) { delete static_cast<QByteArray*>(p); });
}

// A HarfBuzz font over the tables of a Qt font, scaled to its pixel size (26.6 fixed point).
struct HbFont {
    // Works on a heap copy of the font, because the face fetches tables on demand and needs the
    // font for as long as it lives. An invalid font leaves hb null, which ShapeItem checks.
    explicit HbFont(const QRawFont& font) : raw(new QRawFont(font))
    {
        if (!raw->isValid())
            return;
        face = hb_face_create_for_tables(FontTable, raw, [](void* p) { delete static_cast<QRawFont*>(p); });
        // From here the face deletes the copy through its destroy callback; deleting it in the
        // destructor as well would free it twice.
        ownsRaw = false;
        hb = hb_font_create(face);
        // At 20 pixels the scale is 1280, so HarfBuzz reports positions in 64ths of a pixel and
        // ShapeItem divides by 64.
        const int scale = int(std::lround(raw->pixelSize() * 64.0));
        hb_font_set_scale(hb, scale, scale);
    }
    ~HbFont()
    {
        if (hb)
            hb_font_destroy(hb);
        if (face)
            hb_face_destroy(face);
        if (ownsRaw)
            delete raw;
    }
    HbFont(const HbFont&) = delete;
    HbFont& operator=(const HbFont&) = delete;

    QRawFont* raw;
    bool ownsRaw = true;
    hb_face_t* face = nullptr;
    hb_font_t* hb = nullptr;
};

int CharWidth(const QFontMetrics& metrics, char32_t c)
{
    return metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
}

}  // namespace

// U+00A0 lies just outside the second range, so a no-break space does not count. The line feed
// does fall within the first range, which is why BuildGroups tests for it separately.
bool IsBreakCharacter(char32_t c)
{
    return c <= 0x13 || c == 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B)
           || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The font index must match too, since the same glyph index means different shapes in different
// fonts. Direction also counts: one character met in runs of both directions gives two groups.
bool TScriptFlatChars::SameAs(const TScriptFlatChars& other) const
{
    return width == other.width && breakFlag == other.breakFlag && forcedBreak == other.forcedBreak
           && rightToLeft == other.rightToLeft && font == other.font && entries == other.entries
           && positions == other.positions;
}

TUnicodeBreak::TUnicodeBreak() = default;
TUnicodeBreak::~TUnicodeBreak() = default;

// The distinct list points into the groups, so they have to be emptied together. References handed
// out by GetGroup, Font or Items are invalid afterwards.
void TUnicodeBreak::Clear()
{
    fonts_.clear();
    items_.clear();
    groups_.clear();
    distinct_.clear();
    sequence_.clear();
}

// Adds a run with one entry per code point. Advances and offsets stay empty, so code that reads
// them must check the complex flag first. For an empty text last becomes first - 1, a range that
// holds no position.
void TUnicodeBreak::AddPlainItem(const QFont& font, const QString& text, int first, int level, bool rtl)
{
    auto item = std::make_unique<TScriptFlatItem>();
    item->first = first;
    item->last = first + int(text.size()) - 1;
    item->text = text;
    item->level = level;
    item->rightToLeft = rtl;
    const QFontMetrics metrics(font);
    const std::vector<CodePoint> cps = CodePoints(text);
    std::vector<char32_t> chars;
    for (const CodePoint& cp : cps)
        chars.push_back(cp.c);
    const std::vector<int> fonts = FontsFor(font, chars);
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i].c;
        // A plain item stores character codes here, where a shaped one stores glyph indexes;
        // BuildGroups sets GlyphBit to tell them apart.
        item->glyphs.push_back(uint32_t(c));
        item->clusters.push_back(first + cps[i].at);
        item->fonts.push_back(fonts[i]);
        int width = 0;
        // The text's own font is measured through its metrics; a fallback is known only as a raw
        // font, so its advance is read from the glyph and rounded.
        if (fonts[i] == 0) {
            width = CharWidth(metrics, c);
        } else {
            const QRawFont& raw = fonts_[size_t(fonts[i])];
            const QList<quint32> glyph = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
            const QList<QPointF> advance = raw.advancesForGlyphIndexes(glyph);
            width = advance.isEmpty() ? 0 : int(std::lround(advance.first().x()));
        }
        item->widths.push_back(width);
    }
    // A run that could not be shaped still reads right to left on screen.
    if (rtl) {
        // These lists run in parallel and are read with one index, so all of them must be reversed
        // together.
        std::reverse(item->glyphs.begin(), item->glyphs.end());
        std::reverse(item->clusters.begin(), item->clusters.end());
        std::reverse(item->widths.begin(), item->widths.end());
        std::reverse(item->fonts.begin(), item->fonts.end());
    }
    item->count = int(item->glyphs.size());
    items_.push_back(std::move(item));
}

// Returns one font index per character, in the same order. It needs the text's own font already at
// index 0. New fallbacks are appended, so indexes stored in earlier items stay valid.
std::vector<int> TUnicodeBreak::FontsFor(const QFont& font, const std::vector<char32_t>& chars)
{
    auto fontWith = [this](char32_t c) {
        // The lowest index wins, so the text's own font is preferred, then the fallbacks in the
        // order they were found.
        for (size_t k = 0; k < fonts_.size(); ++k)
            if (fonts_[k].supportsCharacter(uint(c)))
                return int(k);
        return -1;
    };
    // The letters no font found so far has (each once), then fallbacks until none is left or
    // no installed font has any of the rest.
    std::vector<char32_t> missing;
    for (char32_t c : chars)
        if (!NeedsNoGlyph(c) && fontWith(c) < 0
            && std::find(missing.begin(), missing.end(), c) == missing.end()
            && std::find(nowhere_.begin(), nowhere_.end(), c) == nowhere_.end())
            missing.push_back(c);
    while (!missing.empty()) {
        // Each round asks for one font for the letters still missing and strikes out those it has.
        // The loop relies on a valid fallback having at least one of them, as otherwise the list
        // would not shrink.
        const QRawFont fallback = FallbackRawFont(font, missing);
        if (!fallback.isValid())
            break;
        fonts_.push_back(fallback);
        std::erase_if(missing, [&fallback](char32_t c) { return fallback.supportsCharacter(uint(c)); });
    }
    // What is left is remembered, so later runs of the same text do not search for these letters
    // again.
    nowhere_.insert(nowhere_.end(), missing.begin(), missing.end());
    std::vector<int> out;
    out.reserve(chars.size());
    for (char32_t c : chars)
        out.push_back(NeedsNoGlyph(c) ? 0 : std::max(0, fontWith(c)));
    return out;
}

// Appends the shaped glyphs to the item. On failure, from an invalid font or an empty result,
// nothing has been appended and the caller measures the run as plain text instead.
bool TUnicodeBreak::ShapeItem(int fontIndex, TScriptFlatItem& item)
{
    HbFont hbFont(fonts_[size_t(fontIndex)]);
    if (!hbFont.hb)
        return false;
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text is passed with the run's offset and length, so letters at the run's ends can
    // join according to their neighbours, and the clusters come back as positions in the whole
    // text.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text_.utf16()), int(text_.size()),
                        unsigned(item.first), item.last - item.first + 1);
    // The direction is set before the guess, which fills in only what is still unset, here the
    // script and language. Right to left output arrives in visual order.
    hb_buffer_set_direction(buffer, item.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(hbFont.hb, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    bool ok = count > 0;
    for (unsigned i = 0; i < count; ++i) {
        // After shaping, this HarfBuzz field holds a glyph index and no longer a character.
        item.glyphs.push_back(info[i].codepoint);
        item.clusters.push_back(int(info[i].cluster));
        item.advances.push_back(pos[i].x_advance / 64.0);
        // The vertical offset changes sign because HarfBuzz counts upwards and Qt counts
        // downwards.
        item.offsets.emplace_back(pos[i].x_offset / 64.0, -pos[i].y_offset / 64.0);
        item.widths.push_back(int32_t(std::lround(pos[i].x_advance / 64.0)));
        item.fonts.push_back(fontIndex);
    }
    hb_buffer_destroy(buffer);
    item.count = int(item.glyphs.size());
    return ok;
}

void TUnicodeBreak::Analyse(const QFont& font, const QString& text, bool rightToLeft)
{
    Clear();
    text_ = text;
    rightToLeft_ = rightToLeft;
    glyphTotal_ = 0;
    complexUsed_ = false;
    textHeight_ = QFontMetrics(font).height();
    // Has to come before any call that looks up fonts, as index 0 stands for the text's own font.
    fonts_.push_back(QRawFont::fromFont(font));
    nowhere_.clear();
    const std::vector<CodePoint> cps = CodePoints(text);
    if (cps.empty()) {
        // An empty text still gets one item, with a count of 0, so the item list is not empty
        // after Analyse.
        AddPlainItem(font, text, 0, rightToLeft ? 1 : 0, false);
        return;
    }

    // Embedding levels by the bidirectional algorithm.
    std::vector<FriBidiChar> chars(cps.size());
    for (size_t i = 0; i < cps.size(); ++i)
        chars[i] = FriBidiChar(cps[i].c);
    const auto n = FriBidiStrIndex(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size(), rightToLeft ? 1 : 0);
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType base = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    // A zero result means failure; the whole text then takes the base level of its direction.
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
        std::fill(levels.begin(), levels.end(), FriBidiLevel(rightToLeft ? 1 : 0));

    // Scripts: neutral characters take the script of the run they sit in.
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(cps.size());
    hb_script_t last = HB_SCRIPT_COMMON;
    for (size_t i = 0; i < cps.size(); ++i) {
        hb_script_t s = hb_unicode_script(unicode, cps[i].c);
        if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN)
            s = last;
        scripts[i] = last = s;
    }
    // The first pass leaves neutrals before the first letter without a script. Going backwards
    // gives them that letter's script: digit, space, Arabic letter becomes Arabic three times,
    // which avoids a needless split.
    for (size_t i = cps.size(); i-- > 0;) {
        if (scripts[i] != HB_SCRIPT_COMMON)
            last = scripts[i];
        else
            scripts[i] = last;
    }

    // Runs of one level and script; a line feed is a run of its own.
    struct Run {
        size_t from, to; // code point indexes, to exclusive
        bool complex;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < cps.size(); ++i) {
        const bool lineFeed = cps[i].c == '\n';
        // The test for an empty list comes first and protects the accesses to i - 1 that follow.
        const bool split = runs.empty() || lineFeed || cps[i - 1].c == '\n' || levels[i] != levels[i - 1]
                           || scripts[i] != scripts[i - 1];
        // An odd level means right to left, which is shaped whatever the script. In a left to
        // right text, "ab", a space and a Hebrew letter give a plain run of three and a shaped run
        // of one.
        if (split)
            runs.push_back({i, i + 1, !lineFeed && ((levels[i] & 1) != 0 || !IsSimpleScript(scripts[i]))});
        else
            runs.back().to = i + 1;
    }
    const bool anyComplex = std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.complex; });
    if (!anyComplex) {
        // Without a shaped run the whole text, line feeds included, becomes one item in its
        // original order, and the reordering below is skipped.
        AddPlainItem(font, text, 0, rightToLeft ? 1 : 0, false);
        glyphTotal_ = items_.back()->count;
        return;
    }
    auto runText = [&](const Run& r) {
        const int from = cps[r.from].at;
        const int to = r.to < cps.size() ? cps[r.to].at : int(text.size());
        return std::pair(from, text.mid(from, to - from));
    };
    for (const Run& r : runs) {
        const auto [first, part] = runText(r);
        const bool rtl = (levels[r.from] & 1) != 0;
        if (r.complex) {
            // One font shapes the run: the text's own when it has every letter, else the
            // fallback found for the letters it lacks.
            std::vector<char32_t> chars;
            for (size_t i = r.from; i < r.to; ++i)
                chars.push_back(cps[i].c);
            const std::vector<int> fonts = FontsFor(font, chars);
            // With font indexes 0, 0, 2, 2 the whole run is shaped in font 2, so that its letters
            // can join.
            const auto fallback = std::find_if(fonts.begin(), fonts.end(), [](int f) { return f != 0; });
            const int fontIndex = fallback == fonts.end() ? 0 : *fallback;
            auto item = std::make_unique<TScriptFlatItem>();
            item->complex = true;
            item->first = first;
            item->last = first + int(part.size()) - 1;
            item->text = part;
            item->level = levels[r.from];
            item->rightToLeft = rtl;
            if (ShapeItem(fontIndex, *item)) {
                complexUsed_ = true;
                items_.push_back(std::move(item));
                continue;
            }
        }
        AddPlainItem(font, part, first, levels[r.from], rtl);
    }

    // Visual order of the runs: from the highest level down to the lowest odd one, every stretch
    // of runs at that level or above is reversed.
    if (complexUsed_) {
        // Without an odd level lowestOdd stays 255 and the loop below does not run. With levels 0,
        // 1, 2, 1, 0 the pass for level 2 turns a single run, and the pass for level 1 swaps the
        // second and fourth.
        int highest = 0, lowestOdd = 255;
        for (const auto& item : items_) {
            highest = std::max(highest, item->level);
            if (item->level & 1)
                lowestOdd = std::min(lowestOdd, item->level);
        }
        for (int level = highest; level >= lowestOdd && level > 0; --level) {
            for (size_t i = 0; i < items_.size();) {
                if (items_[i]->level < level) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < items_.size() && items_[j]->level >= level)
                    ++j;
                // Only the order of the items changes; the entries within a right to left item are
                // already in visual order.
                std::reverse(items_.begin() + long(i), items_.begin() + long(j));
                i = j;
            }
        }
    }
    int id = 0;
    for (auto& item : items_) {
        // Numbered after the reordering, so an id counts the entries that come earlier in visual
        // order.
        item->id = id;
        id += item->count;
    }
    glyphTotal_ = id;
}

// Files a finished group and leaves the pointer null, so BuildGroups opens a new one. For "abcabc"
// it stores six groups, three of them distinct, and the sequence 0, 1, 2, 0, 1, 2. A null or empty
// group is ignored.
void TUnicodeBreak::CloseGroup(std::unique_ptr<TScriptFlatChars>& group)
{
    if (!group || group->entries.empty())
        return;
    int index = -1;
    for (size_t i = 0; i < distinct_.size(); ++i)
        if (distinct_[i]->SameAs(*group)) {
            index = int(i);
            break;
        }
    if (index < 0) {
        index = int(distinct_.size());
        // The raw pointer stays valid after the move below, because moving the owner does not move
        // the object.
        distinct_.push_back(group.get());
    }
    sequence_.push_back(index);
    groups_.push_back(std::move(group));
    group.reset();
}

void TUnicodeBreak::BuildGroups()
{
    groups_.clear();
    distinct_.clear();
    sequence_.clear();
    std::unique_ptr<TScriptFlatChars> open;
    double pen = 0; // within the open group
    for (const auto& item : items_) {
        for (int i = 0; i < item->count; ++i) {
            if (!open) {
                open = std::make_unique<TScriptFlatChars>();
                pen = 0;
            }
            if (item->complex) {
                const uint32_t glyph = item->glyphs[size_t(i)];
                open->entries.push_back(glyph | TScriptFlatChars::GlyphBit);
                const QPointF offset = item->offsets[size_t(i)];
                open->positions.emplace_back(pen + offset.x(), offset.y());
                const int cluster = item->clusters[size_t(i)];
                // The break flag follows the character the glyph stands for.
                const QChar ch = cluster < text_.size() ? text_.at(cluster) : QChar(' ');
                // One white space glyph is enough to set the flag for the whole group.
                if (IsBreakCharacter(ch.unicode()))
                    open->breakFlag = true;
                open->rightToLeft = item->rightToLeft;
                open->font = item->fonts[size_t(i)];
                const double advance = item->advances[size_t(i)];
                // Takes the widest glyph, so a mark of width 0 does not shrink the group: a mark
                // followed by a letter of 12 pixels gives 12.
                open->width = std::max(open->width, item->widths[size_t(i)]);
                pen += advance;
                // A zero-width glyph (a mark) joins the glyph that follows it.
                if (advance == 0 && i + 1 < item->count)
                    continue;
                CloseGroup(open);
            } else {
                const char32_t c = item->glyphs[size_t(i)];
                // Backspace and carriage return produce no group. The group just opened stays
                // empty and serves the next character, or is dropped by CloseGroup at the end.
                if (c == 8 || c == 13) {
                    continue;
                }
                open->entries.push_back(uint32_t(c));
                open->positions.emplace_back(0, 0);
                open->width = item->widths[size_t(i)];
                open->forcedBreak = c == '\n';
                // A line feed gets only the forced flag, so ending a row and offering a place to
                // wrap remain separate.
                open->breakFlag = !open->forcedBreak && IsBreakCharacter(c);
                open->rightToLeft = item->rightToLeft;
                open->font = item->fonts[size_t(i)];
                CloseGroup(open);
            }
        }
    }
    CloseGroup(open);
}

QChar TUnicodeBreak::CharAt(int position) const
{
    // Position 1 is index 0 of the text, counted in UTF-16 units. Position 0 becomes -1, which no
    // item covers, and so gives a space.
    const int at = position - 1;
    for (const auto& item : items_)
        if (at >= item->first && at <= item->last)
            return item->complex ? QChar(' ') : text_.at(at);
    return QChar(' ');
}
