#pragma once
// The ticker's text analysis: a text becomes glyph groups (one cluster of glyphs, or one
// character), of which each different one is kept once, and the sequence in which they appear.
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One glyph group. An entry is a glyph index with the top bit set, or a character code.
class TScriptFlatChars {
public:
    static constexpr uint32_t GlyphBit = 0x80000000u;

    std::vector<uint32_t> entries;
    // Where each entry is drawn, relative to the group's origin on the baseline (glyphs only).
    std::vector<QPointF> positions;
    int32_t width = 0;
    bool breakFlag = false;   // white space: rows may break here and drop it at their ends
    bool forcedBreak = false; // a line feed: ends a row
    bool rightToLeft = false;
    int font = 0; // the index of its font in TUnicodeBreak::Font

    // Equal groups draw the same: the same entries in the same order, width and flags.
    bool SameAs(const TScriptFlatChars& other) const;
};

// One run of one script and direction in the text.
struct TScriptFlatItem {
    bool complex = false; // shaped; a plain item has one entry per character
    bool rightToLeft = false;
    int level = 0;        // bidirectional embedding level
    int first = 0, last = 0; // character positions in the text, from 0
    QString text;
    // Complex: the shaped glyphs in visual order, with their clusters (character positions in the
    // text), advances and offsets. Plain: one entry per character.
    std::vector<uint32_t> glyphs;
    std::vector<int> clusters;
    std::vector<double> advances;
    std::vector<QPointF> offsets;
    std::vector<int32_t> widths;
    // Per entry, the index of its font in TUnicodeBreak::Font (one font for a whole shaped item).
    std::vector<int> fonts;
    int count = 0;
    int id = 0; // the number of glyphs or characters of the items before this one
};

class TUnicodeBreak {
public:
    TUnicodeBreak();
    ~TUnicodeBreak();
    TUnicodeBreak(const TUnicodeBreak&) = delete;
    TUnicodeBreak& operator=(const TUnicodeBreak&) = delete;

    // Itemizes, shapes and places the text for the font. Runs that need no shaping are measured
    // character by character; shaped runs come out in visual order. Letters the font lacks take
    // the font the text falls back to for them.
    void Analyse(const QFont& font, const QString& text, bool rightToLeft);
    // Turns the analysed items into groups, the distinct list and the sequence.
    void BuildGroups();
    void Clear();

    int GroupCount() const { return int(distinct_.size()); }
    const TScriptFlatChars& GetGroup(int index) const { return *distinct_.at(size_t(index)); }
    const std::vector<int>& Sequence() const { return sequence_; }
    int TextHeight() const { return textHeight_; }
    // The fonts the groups are drawn in: 0 is the text's own font, the others fall back for
    // letters it lacks.
    int FontCount() const { return int(fonts_.size()); }
    const QRawFont& Font(int index) const { return fonts_.at(size_t(index)); }
    // The character at a position (from 1) of the text in its item; a space for a shaped item or
    // a position outside every item.
    QChar CharAt(int position) const;
    const std::vector<std::unique_ptr<TScriptFlatItem>>& Items() const { return items_; }
    bool ComplexUsed() const { return complexUsed_; }
    int GlyphTotal() const { return glyphTotal_; }

private:
    void AddPlainItem(const QFont& font, const QString& text, int first, int level, bool rtl);
    bool ShapeItem(int fontIndex, TScriptFlatItem& item);
    // For each character, the font that has it: the text's own where it does, else a fallback
    // (found once and kept for the rest of the text); the text's own when no font has it.
    std::vector<int> FontsFor(const QFont& font, const std::vector<char32_t>& chars);
    void CloseGroup(std::unique_ptr<TScriptFlatChars>& group);

    QString text_;
    int textHeight_ = 0;
    bool rightToLeft_ = false;
    bool complexUsed_ = false;
    int glyphTotal_ = 0;
    std::vector<QRawFont> fonts_;
    std::vector<char32_t> nowhere_; // letters no installed font has
    std::vector<std::unique_ptr<TScriptFlatItem>> items_;
    std::vector<std::unique_ptr<TScriptFlatChars>> groups_;
    std::vector<TScriptFlatChars*> distinct_;
    std::vector<int> sequence_;
};

// Whether a character is white space at which a row may break.
bool IsBreakCharacter(char32_t c);
