/*
 * Keeps one item of a display as a handful of stored strings and gives typed access to what is
 * packed into them. The filename holds either a media file name or a text kind with its font,
 * colour and content, and GetItemType decides from its prefix which of the two applies. Further
 * settings sit in named sections of params2, params3 and mediacrop, read and written through
 * ReadPropList and WritePropList. Setters rebuild these strings at once, so getters parse them
 * afresh on each call and nothing is cached. LoadFromResults fills an item from a database row,
 * while SameContentAs and Clone compare and copy the stored fields.
 */
#include "core/model/items/DisplayItem.h"

#include "core/model/items/StringInfo.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/files/Paths.h"

#include <QObject>
#include <QWidget>

#include <tuple>

namespace {

// These names are part of the stored data: renaming one leaves the values already saved under it
// unread. Mode, shape, extsource, rssmedia, txtmov and txteff live in params2, status and cusshape
// in params3, crop and ams in mediacrop.
const QString kModeSection = QStringLiteral("mode");
const QString kShapeSection = QStringLiteral("shape");
const QString kExtSourceSection = QStringLiteral("extsource");
const QString kRssMediaSection = QStringLiteral("rssmedia");
const QString kTxtMovSection = QStringLiteral("txtmov");
const QString kTxtEffSection = QStringLiteral("txteff");
const QString kStatusSection = QStringLiteral("status");
const QString kCusShapeSection = QStringLiteral("cusshape");
const QString kCropSection = QStringLiteral("crop");
const QString kAmsSection = QStringLiteral("ams");

// Flags are stored in this form, and the getters count only "1" as on.
QString Digit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Value is overwritten even on failure, with 0, so callers must test the result before using it.
// It is 64 bits wide; callers narrow it to the field's own type.
bool ToInt(const QString& text, qint64& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

// Each prefix includes its colon, which is the first colon that FontPart, Content and Prefix look
// for. Media has no prefix.
const char* KindPrefix(int kind)
{
    switch (kind) {
    case itText: return "TEXT:";
    case itTextFile: return "TEXTFILE:";
    case itTextSource: return "TEXTSRC:";
    default: return "";
    }
}

}  // namespace

// Sorts a file into a media kind by its extension, without regard to case; 0 means unknown. Kind 8
// is absent from the table because shapes are recognised by the item's mode, not by a file.
int MediaKindOfFile(const QString& name)
{
    const QString fileName = platform::KindNameOf(name);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype folder = std::max({fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')),
                                       fileName.lastIndexOf(QLatin1Char(':'))});
    // A dot before the last separator belongs to a folder name: in "a.b/c" the dot is at 1 and the
    // slash at 3, so the file has no extension.
    if (dot < 0 || dot < folder)
        return 0;
    // The extension keeps its dot, as the table entries do.
    const QString ext = fileName.mid(dot).toLower();
    static const struct {
        int kind;
        QStringList extensions;
    } kinds[] = {
        {1, {".jpg", ".bmp", ".png"}},
        {2, {".wav", ".mp3", ".aiff", ".au"}},
        // WebM, Matroska and Ogg video play through the same media engine as the others.
        {3, {".mpg", ".mpeg", ".divx", ".m2v", ".mpa", ".avi", ".asx", ".wma", ".wmv", ".asf", ".webm", ".mkv", ".ogv"}},
        {4, {".swf", ".spl", ".mfp"}},
        {5, {".mov", ".mp4", ".qt", ".tga", ".flc", ".m4v", ".psd", ".tif", ".tiff", ".fpx", ".dv", ".3gpp", ".pict",
             ".qtif", ".qif", ".qti"}},
        {6, {".vln"}},
        {7, {".htm", ".html", ".mht", ".xml"}},
        {9, {".gif"}},
        {10, {".flv"}},
    };
    for (const auto& k : kinds)
        if (k.extensions.contains(ext))
            return k.kind;
    return 0;
}

// A text whose characters all fit in one byte is stored unchanged. Any other text becomes the
// marker 0xFF 0xFE followed by two characters per UTF-16 unit, low byte first, so that no stored
// character exceeds 0xFF. For example, U+20AC is stored as 0xAC, 0x20.
QString EncodeItemText(const QString& text)
{
    bool narrow = true;
    for (QChar c : text)
        if (c.unicode() > 0xFF) {
            narrow = false;
            break;
        }
    if (narrow)
        return text;
    QString stored;
    stored.reserve(2 + text.size() * 2);
    stored += QChar(0xFF);
    stored += QChar(0xFE);
    for (QChar c : text) {
        stored += QChar(c.unicode() & 0xFF);
        stored += QChar(c.unicode() >> 8);
    }
    return stored;
}

// Reverses EncodeItemText; a text without the marker is returned as stored.
QString DecodeItemText(const QString& stored)
{
    if (stored.size() < 2 || stored[0].unicode() != 0xFF || stored[1].unicode() != 0xFE)
        return stored;
    QString text;
    text.reserve((stored.size() - 2) / 2);
    // Joins the pairs again: 0xAC and 0x20 give 0x20AC. A single character left over at the end is
    // dropped.
    for (qsizetype i = 2; i + 1 < stored.size(); i += 2)
        text += QChar(ushort((stored[i].unicode() & 0xFF) | ((stored[i + 1].unicode() & 0xFF) << 8)));
    return text;
}

tDisplayItem::tDisplayItem() = default;
tDisplayItem::~tDisplayItem() = default;

// The colon belongs to the comparison, which keeps "TEXTFILE:" from matching "TEXT:". Whatever has
// no known prefix, an empty filename included, counts as media.
int tDisplayItem::GetItemType() const
{
    const QString upper = filename.toUpper();
    if (upper.startsWith(QLatin1String("TEXT:")))
        return itText;
    if (upper.startsWith(QLatin1String("TEXTSRC:")))
        return itTextSource;
    if (upper.startsWith(QLatin1String("TEXTFILE:")))
        return itTextFile;
    return itMedia;
}

// Gives a text kind its starting font part, for example TEXT:"Arial",16,,16777215: with nothing
// after the last colon. The empty third field means no style letters, so the text reads as plain,
// left and top aligned.
QString tDisplayItem::DefaultPrefix(int kind)
{
    return QLatin1String(KindPrefix(kind)) + QStringLiteral("\"Arial\",16,,16777215:");
}

// The text between the first and the second colon (the font part of a text kind).
QString tDisplayItem::FontPart() const
{
    const qsizetype first = filename.indexOf(QLatin1Char(':'));
    if (first < 0)
        return {};
    const qsizetype second = filename.indexOf(QLatin1Char(':'), first + 1);
    // Without a second colon the whole rest counts as the font part.
    return second < 0 ? filename.mid(first + 1) : filename.mid(first + 1, second - first - 1);
}

// Everything after the second colon.
QString tDisplayItem::Content() const
{
    const qsizetype first = filename.indexOf(QLatin1Char(':'));
    const qsizetype second = first < 0 ? -1 : filename.indexOf(QLatin1Char(':'), first + 1);
    // Only the first two colons separate parts, so the content may hold colons of its own:
    // TEXT:"Arial",16,,0:a:b gives "a:b".
    return second < 0 ? QString() : filename.mid(second + 1);
}

// The kind prefix and font part with the colon that ends them.
QString tDisplayItem::Prefix() const
{
    const qsizetype first = filename.indexOf(QLatin1Char(':'));
    const qsizetype second = first < 0 ? -1 : filename.indexOf(QLatin1Char(':'), first + 1);
    // A missing second colon is added, as otherwise content appended by SetText would be read as
    // part of the font.
    return second < 0 ? filename + QLatin1Char(':') : filename.left(second + 1);
}

// Switches the kind by rewriting the filename. Setting the current kind changes nothing, so its
// content survives; a change to media empties the filename, and a change from media starts with
// the default font.
void tDisplayItem::SetItemType(int kind)
{
    const int current = GetItemType();
    if (kind == current)
        return;
    const bool toText = kind == itText || kind == itTextFile || kind == itTextSource;
    if (!toText) {
        filename.clear();
        return;
    }
    if (current == itMedia) {
        filename = DefaultPrefix(kind);
        return;
    }
    // Font and content must be read before the filename is replaced, since both are cut out of it.
    // The font carries over between the text kinds.
    const QString font = FontPart();
    const QString content = Content();
    filename = QLatin1String(KindPrefix(kind)) + font + QLatin1Char(':');
    // A text source keeps its content; a text or a file name starts empty in its new kind.
    if (kind == itTextSource)
        filename += content;
}

QString tDisplayItem::GetText() const
{
    return GetItemType() == itText ? DecodeItemText(Content()) : QString();
}

void tDisplayItem::SetText(const QString& text)
{
    if (GetItemType() != itText)
        return;
    // Prefix keeps the kind and font as they are, so only the content is exchanged.
    filename = Prefix() + EncodeItemText(text);
}

int tDisplayItem::GetTextRoom() const
{
    if (GetItemType() != itText)
        return 0;
    // Adds the current text back, as it would be replaced. With the 26-character default prefix
    // and ten unencoded characters this is 32760 - 36 + 10 = 32734.
    return 32760 - int(filename.size()) + int(GetText().size());
}

QString tDisplayItem::GetMediaFileName() const
{
    switch (GetItemType()) {
    case itTextFile: return filename.mid(filename.lastIndexOf(QLatin1Char(':')) + 1);
    case itMedia: return filename;
    // A literal text and a text source have no file to name.
    default: return {};
    }
}

void tDisplayItem::SetMediaFileName(const QString& name)
{
    switch (GetItemType()) {
    case itTextFile: filename = filename.left(filename.lastIndexOf(QLatin1Char(':')) + 1) + name; break;
    case itMedia: filename = name; break;
    default: break;
    }
}

// Reads the font part of a text kind and its effects from params2. For media no argument is
// touched. A family, size or colour that is missing or unreadable keeps the caller's value, so
// callers should pass in their defaults; style and alignment are always set.
void tDisplayItem::GetTextFormat(QFont& font, quint32& colour, int& hAlign, bool& rightToLeft, tTextEffects& effects,
                                 int& vAlign) const
{
    if (GetItemType() == itMedia)
        return;
    const QString part = FontPart();
    // "name",size,letters,colour
    const qsizetype open = part.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : part.indexOf(QLatin1Char('"'), open + 1);
    if (open >= 0 && close > open)
        font.setFamily(part.mid(open + 1, close - open - 1));
    // The family is cut out first, so a comma inside the quotes does no harm. The rest begins with
    // a comma, which makes field 0 empty: ,16,bc,255 splits into "", "16", "bc" and "255". Without
    // quotes close is -1 and the whole part is split.
    const QStringList fields = part.mid(close + 1).split(QLatin1Char(','));
    qint64 number = 0;
    // A font sized in pixels has a point size of -1, which SetTextFormat writes as it is; such a
    // size is passed over here.
    if (fields.size() > 1 && ToInt(fields[1], number) && number > 0)
        font.setPointSize(int(number));
    const QString letters = fields.size() > 2 ? fields[2].toLower() : QString();
    if (fields.size() > 3 && ToInt(fields[3], number))
        colour = quint32(number);
    font.setBold(letters.contains(QLatin1Char('b')));
    font.setItalic(letters.contains(QLatin1Char('i')));
    font.setUnderline(letters.contains(QLatin1Char('u')));
    font.setStrikeOut(letters.contains(QLatin1Char('s')));
    rightToLeft = letters.contains(QLatin1Char('2'));
    // Centre wins over right when both letters are present, and left is what remains. The "l" and
    // "t" that SetTextFormat writes are not looked for, as they equal the defaults.
    hAlign = letters.contains(QLatin1Char('c')) ? 2 : letters.contains(QLatin1Char('r')) ? 1 : 0;
    vAlign = letters.contains(QLatin1Char('m')) ? 1 : letters.contains(QLatin1Char('g')) ? 2 : 0;
    QStringList values;
    ReadPropList(params2, kTxtEffSection, values);
    effects = StringsToTextEffects(values);
}

// Writes the form GetTextFormat reads. A bold Arial of 16 points, centred both ways, in colour 255
// becomes "Arial",16,bcm,255 between the kind prefix and the colon before the content.
void tDisplayItem::SetTextFormat(const QFont& font, quint32 colour, int hAlign, bool rightToLeft,
                                 const tTextEffects& effects, int vAlign)
{
    const int kind = GetItemType();
    if (kind == itMedia)
        return;
    QString letters;
    if (font.bold())
        letters += QLatin1Char('b');
    if (font.italic())
        letters += QLatin1Char('i');
    if (font.underline())
        letters += QLatin1Char('u');
    if (font.strikeOut())
        letters += QLatin1Char('s');
    if (rightToLeft)
        letters += QLatin1Char('2');
    letters += QLatin1Char(hAlign == 2 ? 'c' : hAlign == 1 ? 'r' : 'l');
    letters += QLatin1Char(vAlign == 1 ? 'm' : vAlign == 2 ? 'g' : 't');
    // Taken out before the filename is rebuilt, so that the text, file name or source survives a
    // change of format.
    const QString content = Content();
    filename = QLatin1String(KindPrefix(kind)) + QLatin1Char('"') + font.family() + QStringLiteral("\",") +
               QString::number(font.pointSize()) + QLatin1Char(',') + letters + QLatin1Char(',') +
               QString::number(colour) + QLatin1Char(':') + content;
    WritePropList(params2, kTxtEffSection, TextEffectsToStrings(effects));
}

// Reads only the effects section, so the picture can be had without parsing the font part.
QString tDisplayItem::GetTextImageFile() const
{
    QStringList values;
    ReadPropList(params2, kTxtEffSection, values);
    return StringsToTextEffects(values).pictureFile;
}

// For media, params may have the form CLIP:number:parameters. "CLIP:3:abc" gives 3 here and "abc"
// from GetClipParams; a missing or unreadable number gives 0.
int tDisplayItem::GetClipNumber() const
{
    if (GetItemType() != itMedia || !params.startsWith(QLatin1String("CLIP:"), Qt::CaseInsensitive))
        return 0;
    // The search starts at 5, behind "CLIP:". Without another colon the number runs to the end and
    // there are no parameters.
    const qsizetype end = params.indexOf(QLatin1Char(':'), 5);
    qint64 number = 0;
    return ToInt(end < 0 ? params.mid(5) : params.mid(5, end - 5), number) ? int(number) : 0;
}

QString tDisplayItem::GetClipParams() const
{
    if (GetItemType() != itMedia || !params.startsWith(QLatin1String("CLIP:"), Qt::CaseInsensitive))
        return {};
    const qsizetype end = params.indexOf(QLatin1Char(':'), 5);
    return end < 0 ? QString() : params.mid(end + 1);
}

void tDisplayItem::SetClipNumber(int number)
{
    if (GetItemType() != itMedia) {
        params.clear();
        return;
    }
    // GetClipParams still reads the old params here, because the assignment comes last. Params in
    // the plugin form yield no clip parameters, so they are replaced entirely.
    params = QStringLiteral("CLIP:") + QString::number(number) + QLatin1Char(':') + GetClipParams();
}

void tDisplayItem::SetClipParams(const QString& text)
{
    if (GetItemType() != itMedia) {
        params.clear();
        return;
    }
    // Keeps the number already stored; without one the result starts with "CLIP:0:".
    params = QStringLiteral("CLIP:") + QString::number(GetClipNumber()) + QLatin1Char(':') + text;
}

QString tDisplayItem::GetPluginParams() const
{
    // Drops the four characters of "VLN:"; params in any other form, such as a clip, give an empty
    // text.
    return params.startsWith(QLatin1String("VLN:"), Qt::CaseInsensitive) ? params.mid(4) : QString();
}

// Plugin and clip parameters share the params field, so setting one form discards the other.
void tDisplayItem::SetPluginParams(const QString& text)
{
    if (GetItemType() != itMedia)
        params.clear();
    else
        params = QStringLiteral("VLN:") + text;
}

// A section without values gives an empty text, which the flag getters take as off.
QString tDisplayItem::FirstValue(const QString& text, const QString& section) const
{
    QStringList values;
    ReadPropList(text, section, values);
    return values.isEmpty() ? QString() : values.first();
}

// Either sign is enough: a media file ending in .vln or the mode value "1". The mode is tested for
// text kinds too.
bool tDisplayItem::IsPlugin() const
{
    if (GetItemType() == itMedia && GetMediaFileName().endsWith(QLatin1String(".vln"), Qt::CaseInsensitive))
        return true;
    return FirstValue(params2, kModeSection).trimmed() == QLatin1String("1");
}

void tDisplayItem::SetPluginMode()
{
    // The plugin and shape marks are two values of the same section, so an item carries one or the
    // other.
    WritePropList(params2, kModeSection, {QStringLiteral("1")});
}

bool tDisplayItem::IsShape() const
{
    return GetItemType() == itMedia && FirstValue(params2, kModeSection).trimmed() == QLatin1String("2");
}

void tDisplayItem::SetShapeMode()
{
    WritePropList(params2, kModeSection, {QStringLiteral("2")});
}

// The plugin test comes first, so a .vln file counts as 6 even when its mode marks a shape. The
// file extension decides only when neither applies.
int tDisplayItem::GetMediaKind() const
{
    if (IsPlugin())
        return 6;
    if (IsShape())
        return 8;
    return MediaKindOfFile(GetMediaFileName());
}

void tDisplayItem::GetShape(tShapeSettings& settings) const
{
    QStringList values;
    ReadPropList(params2, kShapeSection, values);
    StringsToShapeSettings(values, settings);
}

void tDisplayItem::SetShape(const tShapeSettings& settings)
{
    WritePropList(params2, kShapeSection, ShapeSettingsToStrings(settings));
}

// The outline lines are kept in params3, apart from the other shape settings in params2.
QStringList tDisplayItem::GetCustomShape() const
{
    QStringList values;
    ReadPropList(params3, kCusShapeSection, values);
    return values;
}

void tDisplayItem::SetCustomShape(const QStringList& lines)
{
    WritePropList(params3, kCusShapeSection, lines);
}

// Reads four values in the order SetExternalSource writes them. With fewer than four the defaults
// are returned; at the first unreadable one the reading stops, and the fields before it stay set.
tExternalSource tDisplayItem::GetExternalSource() const
{
    tExternalSource source;
    QStringList values;
    ReadPropList(params2, kExtSourceSection, values);
    if (values.size() <= 3)
        return source;
    qint64 v = 0;
    if (!ToInt(values[0], v))
        return source;
    source.sourceKind = quint8(v);
    if (!ToInt(values[1], v))
        return source;
    source.feedId = quint16(v);
    if (!ToInt(values[2], v))
        return source;
    source.storySelector = qint32(v);
    if (!ToInt(values[3], v))
        return source;
    source.option = quint8(v);
    return source;
}

void tDisplayItem::SetExternalSource(const tExternalSource& s)
{
    WritePropList(params2, kExtSourceSection,
                  {QString::number(s.sourceKind), QString::number(s.feedId), QString::number(s.storySelector),
                   QString::number(s.option)});
}

bool tDisplayItem::IsRSSMedia() const
{
    return FirstValue(params2, kRssMediaSection) == QLatin1String("1");
}

void tDisplayItem::SetRSSMedia(bool on)
{
    WritePropList(params2, kRssMediaSection, {Digit(on)});
}

tTextMovement tDisplayItem::GetTextMovement() const
{
    tTextMovement movement;
    QStringList values;
    ReadPropList(params2, kTxtMovSection, values);
    if (values.size() < 4)
        return movement;
    movement.crawlOn = values[0] == QLatin1String("1");
    movement.wrap = values[1] == QLatin1String("1");
    const QString direction = values[2].trimmed();
    // A direction other than 1, 2 or 3 is read as 0, so the result always stays within the range
    // SetTextMovement accepts.
    movement.direction = (direction == QLatin1String("1") || direction == QLatin1String("2") ||
                          direction == QLatin1String("3"))
                             ? quint8(direction.toInt())
                             : 0;
    qint64 speed = 0;
    // An unreadable speed becomes 500, while a section with fewer than four values never gets here
    // and returns the defaults.
    movement.speed = ToInt(values[3], speed) ? qint32(speed) : 500;
    return movement;
}

bool tDisplayItem::SetTextMovement(const tTextMovement& m)
{
    // A direction the crawl does not know is refused whole: the stored crawl stays as it was.
    if (m.direction > 3)
        return false;
    WritePropList(params2, kTxtMovSection,
                  {Digit(m.crawlOn), Digit(m.wrap), QString::number(m.direction), QString::number(m.speed)});
    return true;
}

bool tDisplayItem::IsLocked() const
{
    return FirstValue(params3, kStatusSection) == QLatin1String("1");
}

void tDisplayItem::SetLocked(bool locked)
{
    WritePropList(params3, kStatusSection, {Digit(locked)});
}

tCrop tDisplayItem::GetCrop() const
{
    tCrop crop;
    QStringList values;
    ReadPropList(mediacrop, kCropSection, values);
    if (values.size() < 5)
        return crop;
    qint32* edges[] = {&crop.left, &crop.top, &crop.right, &crop.bottom};
    for (int i = 0; i < 4; ++i) {
        // Each edge is read by itself: an unreadable one keeps its default and the following ones
        // are still taken.
        qint64 v = 0;
        if (ToInt(values[i], v))
            *edges[i] = qint32(v);
    }
    crop.applyToMask = values[4] == QLatin1String("1");
    return crop;
}

void tDisplayItem::SetCrop(const tCrop& c)
{
    WritePropList(mediacrop, kCropSection,
                  {QString::number(c.left), QString::number(c.top), QString::number(c.right),
                   QString::number(c.bottom), Digit(c.applyToMask)});
}

// The values are read by position, so their order must match SetMediaSettings. Fewer than eight
// give the defaults; an unreadable number leaves only its own field at the default.
tMediaSettings tDisplayItem::GetMediaSettings() const
{
    tMediaSettings s;
    QStringList values;
    ReadPropList(mediacrop, kAmsSection, values);
    if (values.size() < 8)
        return s;
    qint64 v = 0;
    if (ToInt(values[0], v))
        s.cueStart = qint32(v);
    if (ToInt(values[1], v))
        s.cueStop = qint32(v);
    if (ToInt(values[2], v))
        s.volume = qint16(quint16(v));
    if (ToInt(values[3], v))
        s.fadeTime = qint32(v);
    s.cuePointsOn = values[4] == QLatin1String("1");
    s.volumeControlOn = values[5] == QLatin1String("1");
    s.fadeIn = values[6] == QLatin1String("1");
    s.fadeOut = values[7] == QLatin1String("1");
    return s;
}

void tDisplayItem::SetMediaSettings(const tMediaSettings& s)
{
    WritePropList(mediacrop, kAmsSection,
                  {QString::number(s.cueStart), QString::number(s.cueStop), QString::number(quint16(s.volume)),
                   QString::number(s.fadeTime), Digit(s.cuePointsOn), Digit(s.volumeControlOn), Digit(s.fadeIn),
                   Digit(s.fadeOut)});
}

// The first character of onclick is the action, in either case, and the rest is the target. An
// empty text or an unknown letter means no action.
int tDisplayItem::GetClickAction() const
{
    if (onclick.isEmpty())
        return 0;
    switch (onclick[0].toUpper().unicode()) {
    case 'B': return 1;
    case 'F': return 2;
    case 'E': return 3;
    case 'R': return 4;
    default: return 0;
    }
}

namespace {
QChar ClickLetter(int action)
{
    // The leading X makes the action number the index, so 1 gives B and 4 gives R. X also stands
    // for no action and holds the first place, so that a target always starts at index 1.
    static const char letters[] = "XBFER";
    return QLatin1Char(action >= 1 && action <= 4 ? letters[action] : 'X');
}
}  // namespace

void tDisplayItem::SetClickAction(int action)
{
    if (onclick.isEmpty())
        onclick = ClickLetter(action);
    else
        onclick[0] = ClickLetter(action);
}

QString tDisplayItem::GetClickTarget() const
{
    return onclick.mid(1);
}

void tDisplayItem::SetClickTarget(const QString& target)
{
    // The old action is read before onclick is overwritten. An unknown letter is written back as
    // X.
    onclick = ClickLetter(GetClickAction()) + target;
}

// Fills the item from the current row. Text columns are taken over as they are; the numbers go
// through a check and can leave old values in place, so a fresh item is the clearer target.
void tDisplayItem::LoadFromResults(const tSQLResults& r)
{
    name = r.FieldByName(QStringLiteral("name"));
    filename = r.FieldByName(QStringLiteral("filename"));
    params = r.FieldByName(QStringLiteral("params"));
    params2 = DbFieldText(r.FieldByName(QStringLiteral("params2")));
    onclick = r.FieldByName(QStringLiteral("onclick"));
    clickEvents.SetText(r.FieldByName(QStringLiteral("adv_onclick")));
    params3 = r.FieldByName(QStringLiteral("params3"));
    timeline = r.FieldByName(QStringLiteral("timeline"));
    mediacrop = r.FieldByName(QStringLiteral("mediacrop"));
    // Numbers in this order; the first that does not read leaves it and the rest as they were.
    const struct {
        const char* column;
        qint32* field;
    } numbers[] = {{"depth", &depth}, {"x", &x}, {"y", &y}, {"w", &w}, {"h", &h}, {"loopcount", &loopCount}};
    for (const auto& n : numbers) {
        qint64 v = 0;
        if (!ToInt(r.FieldByName(QLatin1String(n.column)), v))
            break;
        *n.field = qint32(v);
    }
    // Set after the loop, so it matches loopCount whether that was read from the row or kept.
    initialLoopCount = loopCount;
    selected = false;
}

// Compares the stored content; whether the item is selected does not count. A new stored field has
// to be added here, in Clone and in LoadFromResults, or changes to it go unnoticed.
bool tDisplayItem::SameContentAs(const tDisplayItem& other) const
{
    auto fields = [](const tDisplayItem& i) {
        // Ties references together, so the strings are compared without being copied.
        return std::tie(i.initialLoopCount, i.filename, i.params, i.params2, i.x, i.y, i.w, i.h, i.loopCount, i.name,
                        i.depth, i.onclick, i.params3, i.timeline, i.mediacrop);
    };
    return fields(*this) == fields(other) && clickEvents.GetText() == other.clickEvents.GetText();
}

// Copies the same fields that SameContentAs compares. The selection is not carried over, so the
// copy starts with the default, and the caller owns the result.
std::unique_ptr<tDisplayItem> tDisplayItem::Clone() const
{
    auto copy = std::make_unique<tDisplayItem>();
    copy->initialLoopCount = initialLoopCount;
    copy->filename = filename;
    copy->params = params;
    copy->params2 = params2;
    copy->x = x;
    copy->y = y;
    copy->w = w;
    copy->h = h;
    copy->loopCount = loopCount;
    copy->name = name;
    copy->depth = depth;
    copy->onclick = onclick;
    // The click events are copied through their text form, the same form in which they are loaded
    // and compared.
    copy->clickEvents.SetText(clickEvents.GetText());
    copy->params3 = params3;
    copy->timeline = timeline;
    copy->mediacrop = mediacrop;
    return copy;
}
