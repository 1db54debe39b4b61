#pragma once
#include <QString>

#include <memory>
#include <vector>

// The guide lines of a page, which the page designer shows and snaps items to, with the compact
// text form the page record stores: four upper-case hex digits per guide, no separator.

class tGuide {
public:
    tGuide() = default;
    tGuide(quint16 position, quint8 flag) : Position(position), Flag(flag) {}

    quint16 Position = 0;  // 0 to 32767 pixels
    quint8 Flag = 0;       // clear: tested against x (a vertical line); set: against y
};

class tGuidesManager {
public:
    // Appends a guide the list owns; returns its index.
    int Add(std::unique_ptr<tGuide> guide);
    int Add(quint16 position, quint8 flag);
    void Delete(int index);
    void Clear();
    int Count() const;

    // The guide at an index; null outside the list.
    tGuide* GetGuide(int index) const;

    // The index of the first guide less than 6 pixels from the point, or -1.
    int FindGuideNear(int x, int y) const;

    QString SaveToText() const;
    // Replaces the guides by those of a text; a last character left over is ignored.
    void LoadFromText(const QString& text);

private:
    std::vector<std::unique_ptr<tGuide>> Items;
};

// The 16-bit value of up to four hex digits; a character that is not a hex digit counts as 0.
quint16 HexWordToInt(const QString& text);
