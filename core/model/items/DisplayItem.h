#pragma once
// One element of a page as stored in a dispitem row. Most settings are packed into a few text
// columns: the kind and, for texts, the font and the content live in the file name; clip or plug-in
// parameters in params; property-list sections in params2, params3 and mediacrop.

#include "core/lang/AdvancedEvents.h"
#include "core/model/items/ShapeSettings.h"
#include "core/model/items/TextEffects.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

class QObject;
class QWidget;
class tSQLResults;

// Kinds of an item, from its file name.
enum tItemType : int { itText = 0, itTextFile = 1, itMedia = 2, itTextSource = 3 };

// Kind of a media file by its extension (of an address, the extension of its path: a query or a
// fragment does not count): 1 picture, 2 sound, 3 video, 4 Flash, 5 QuickTime, 6 plug-in, 7 web,
// 9 animated GIF, 10 FLV, 0 anything else. Items add 8 for a shape.
int MediaKindOfFile(const QString& name);

// Where a text or media item takes its content from (a feed story, for instance).
struct tExternalSource {
    quint8 sourceKind = 0;
    quint16 feedId = 0;
    qint32 storySelector = 0;
    quint8 option = 0;
    bool operator==(const tExternalSource&) const = default;
};

// Crawl of a text item: direction 0 left, 1 right, 2 up, 3 down.
struct tTextMovement {
    bool crawlOn = false;
    quint8 direction = 0;
    qint32 speed = 500;
    bool wrap = false;
    bool operator==(const tTextMovement&) const = default;
};

// Cue points, volume and fades of a sound or video item.
struct tMediaSettings {
    qint32 cueStart = 0;
    qint32 cueStop = 10000;
    bool cuePointsOn = false;
    bool volumeControlOn = false;
    qint16 volume = -1;
    bool fadeIn = false;
    bool fadeOut = true;
    qint32 fadeTime = 1000;
    bool operator==(const tMediaSettings&) const = default;
};

struct tCrop {
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    bool applyToMask = false;
    bool operator==(const tCrop&) const = default;
};

class tDisplayItem {
public:
    tDisplayItem();
    ~tDisplayItem();
    tDisplayItem(const tDisplayItem&) = delete;
    tDisplayItem& operator=(const tDisplayItem&) = delete;

    // Kind and content.
    int GetItemType() const;
    void SetItemType(int kind);
    QString GetText() const;
    void SetText(const QString& text);
    int GetTextRoom() const;
    QString GetMediaFileName() const;
    void SetMediaFileName(const QString& name);
    void SetFileName(const QString& text) { filename = text; }
    // Reads the font part (name, size in points, styles, colour) and the text effects; nothing for
    // a media item. hAlign 0 left, 1 right, 2 centre; vAlign 0 top, 1 middle, 2 bottom.
    void GetTextFormat(QFont& font, quint32& colour, int& hAlign, bool& rightToLeft, tTextEffects& effects,
                       int& vAlign) const;
    void SetTextFormat(const QFont& font, quint32 colour, int hAlign, bool rightToLeft, const tTextEffects& effects,
                       int vAlign);
    QString GetTextImageFile() const;
    // The kind prefix and the default font part (Arial, 16, white) of a text kind.
    static QString DefaultPrefix(int kind);

    // Media parameters.
    int GetClipNumber() const;
    QString GetClipParams() const;
    void SetClipNumber(int number);
    void SetClipParams(const QString& text);
    QString GetPluginParams() const;
    void SetPluginParams(const QString& text);
    bool IsPlugin() const;
    void SetPluginMode();
    bool IsShape() const;
    void SetShapeMode();
    int GetMediaKind() const;
    void GetShape(tShapeSettings& settings) const;
    void SetShape(const tShapeSettings& settings);
    QStringList GetCustomShape() const;
    void SetCustomShape(const QStringList& lines);
    tExternalSource GetExternalSource() const;
    void SetExternalSource(const tExternalSource& source);
    bool IsRSSMedia() const;
    void SetRSSMedia(bool on);
    tTextMovement GetTextMovement() const;
    // False, and nothing written, for a direction outside 0 to 3.
    bool SetTextMovement(const tTextMovement& movement);
    bool IsLocked() const;
    void SetLocked(bool locked);
    tCrop GetCrop() const;
    void SetCrop(const tCrop& crop);
    tMediaSettings GetMediaSettings() const;
    void SetMediaSettings(const tMediaSettings& settings);

    // Click: action 1 jump to a page, 2 jump to the time-out page, 3 quit the page, 4 return.
    int GetClickAction() const;
    void SetClickAction(int action);
    QString GetClickTarget() const;
    void SetClickTarget(const QString& target);

    // Life.
    void LoadFromResults(const tSQLResults& results);
    std::unique_ptr<tDisplayItem> Clone() const;
    // Whether the two hold the same stored values (what a save writes); the selection and the
    // on-screen control are no part of it.
    bool SameContentAs(const tDisplayItem& other) const;
    void ResetLoopCount() { loopCount = initialLoopCount; }

    qint32 initialLoopCount = 1;
    QString filename;
    QString params;
    QString params2;
    qint32 x = 0, y = 0, w = 0, h = 0;
    qint32 loopCount = 1;
    QString name;
    qint32 depth = 0;
    bool selected = false;
    QString onclick;
    lang::tAdvancedEvents clickEvents;
    QString params3;
    QString timeline;
    QString mediacrop;
    QWidget* panel = nullptr;          // set by the page form; not owned
    std::unique_ptr<QObject> control;  // the item's on-screen control, freed with the item

private:
    QString FontPart() const;
    QString Content() const;
    QString Prefix() const;
    QString FirstValue(const QString& text, const QString& section) const;
};

// The stored form of a text item's content: as is when every character fits in one byte, else
// the characters 0xFF 0xFE followed by one character per byte of the UTF-16LE text.
QString EncodeItemText(const QString& text);
QString DecodeItemText(const QString& stored);
