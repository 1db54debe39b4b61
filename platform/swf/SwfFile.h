#pragma once
// Reading and writing the parts of SWF files that the Flash control needs: the header (version,
// stage, frame rate), the tag list, and ActionScript 1/2 action records. Compressed movies
// ("CWS", zlib) are read; "ZWS" (LZMA) is not.
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>

namespace vln::flash {

// Bit-level writer for SWF records (RECT, MATRIX, shape records): most significant bit first.
class SwfBitWriter {
public:
    void Bits(uint32_t value, int count);
    void SignedBits(int32_t value, int count);
    void Align();
    // Bits needed for a signed value (at least 1 for the sign).
    static int SignedBitCount(int32_t value);
    // A RECT in twips.
    void Rect(int xMin, int xMax, int yMin, int yMax);
    // A MATRIX with translation only, in twips.
    void Translate(int x, int y);
    QByteArray Take();

private:
    QByteArray bytes_;
    uint32_t current_ = 0;
    int used_ = 0;
};

// Byte-level helpers.
void PutU8(QByteArray& out, int value);
void PutU16(QByteArray& out, int value);
void PutU32(QByteArray& out, uint32_t value);
void PutString(QByteArray& out, const QString& text);
// A tag: its code and body with the short or long header as its length needs.
QByteArray SwfTag(int code, const QByteArray& body);

// ActionScript 1/2 action records (DoAction bodies and function bodies).
class SwfActions {
public:
    SwfActions& PushString(const QString& text);
    SwfActions& PushInt(int32_t value);
    SwfActions& PushNull();
    // A record without data (ActionStop 0x07, ActionGetVariable 0x1C, ...).
    SwfActions& Op(int code);
    SwfActions& GetURL(const QString& url, const QString& target);
    SwfActions& GotoFrame(int frame);
    // An anonymous function (pushed onto the stack) with the given parameters and body.
    SwfActions& DefineFunction(const QStringList& params, const SwfActions& body);
    // flash.external.ExternalInterface onto the stack.
    SwfActions& PushExternalInterface();
    // The records without the end record.
    QByteArray Bytes() const { return bytes_; }
    // The records with the end record, as a DoAction tag.
    QByteArray DoActionTag() const;

private:
    SwfActions& Record(int code, const QByteArray& data);
    QByteArray bytes_;
};

// Action codes used by the control and its tests.
enum SwfAction : int {
    kActionPlay = 0x06,
    kActionStop = 0x07,
    kActionPop = 0x17,
    kActionGetVariable = 0x1C,
    kActionSetVariable = 0x1D,
    kActionGetProperty = 0x22,
    kActionReturn = 0x3E,
    kActionGetMember = 0x4E,
    kActionCallMethod = 0x52,
};

struct SwfHeader {
    int version = 0;
    QRect stage;        // in twips
    double frameRate = 0;
    int frameCount = 0;
    bool actionScript3 = false;
    bool valid = false;
};

// One top-level tag of a movie: its code and its body.
struct SwfTagRecord {
    int code = 0;
    QByteArray body;
};

// A movie read into memory, uncompressed.
class SwfMovie {
public:
    bool Load(const QByteArray& file);
    bool LoadFile(const QString& path);
    const SwfHeader& Header() const { return header_; }
    // Where the first actions go: before everything else of the first frame (after the file
    // attributes), or at its end, after the frame's own actions have run.
    enum class FirstActions { AtStart, AtEnd };
    // The whole movie, uncompressed, with the first actions placed in the first frame and the
    // last ones (when given) at the end of the last frame, before the frame's own actions.
    QByteArray WithActions(const SwfActions& first, const SwfActions* last = nullptr,
                           FirstActions place = FirstActions::AtStart) const;
    // The whole movie, uncompressed.
    QByteArray Bytes() const { return data_; }
    // Its top-level tags in order, up to and with the end tag; none before a movie loaded.
    QList<SwfTagRecord> Tags() const;
    QString LastError() const { return error_; }

private:
    QByteArray data_;   // uncompressed, header included
    int tagsAt_ = 0;    // offset of the first tag
    SwfHeader header_;
    QString error_;
};

// The SWF version in a file's header (0 when it is no SWF file).
int SwfFileVersion(const QString& path);

// The header of a movie: signature, version, length and the stage, rate and frame count.
QByteArray SwfFileHeader(int version, const QRect& stageTwips, double frameRate, int frameCount, int bodyLength);

}  // namespace vln::flash
