#pragma once
// A slide show's data: the slides, the 290-byte option block, the parameter data a host keeps for
// the plug-in (two layouts: the marked one written today and the older one without marker) and
// the ".slc" slide list file. Every number is little-endian and every field packed.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <bit>
#include <cstdint>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the stored layouts are little-endian");

namespace slidane {

// Texts of the stored formats are short strings: a length byte and a fixed room of bytes (UTF-8,
// cut at a character boundary when longer than the room). Bytes that are no UTF-8 are read as
// Windows-1252, the code page of shows made on a Windows machine.
QString StoredText(const std::uint8_t* bytes, int length);
QString ShortStringText(const std::uint8_t* shortString, int capacity);
void SetShortString(std::uint8_t* shortString, int capacity, const QString& text);
// The text as the bytes a short string of that room holds (cut whole characters).
QByteArray ShortStringBytes(const QString& text, int capacity);

// The name that marks a slide without media.
inline constexpr const char* kBlankSlideName = "<Blank>";

// Day numbers: whole days since 1 January 2003 (day 0).
int DayNumber(const QDate& date);
QDate DateOfDayNumber(int dayNumber);

class TSlide {
public:
    // A new slide: every field 0 except both dates, which are today's day number.
    TSlide();
    explicit TSlide(const QDate& today);

    QString FileName;  // relative to the media folder, or exactly "<Blank>"
    // The 11-byte body.
    std::uint8_t TransitionNumber = 0;
    std::uint16_t TransitionTime = 0;  // ms
    std::uint8_t Schedule = 0;         // 0 disabled, 1 always, 2 inside the daily window (and dates)
    std::uint8_t FromHour = 0;
    std::uint8_t FromMinute = 0;
    std::uint8_t ToHour = 0;
    std::uint8_t ToMinute = 0;
    std::uint16_t DisplayTime = 0;  // s
    std::uint8_t WaitForMedia = 0;
    // The 12-byte extension.
    std::uint16_t ExtSize = 0;
    std::uint16_t StartDate = 0;  // day numbers
    std::uint16_t EndDate = 0;
    std::uint8_t UseDates = 0;
    std::uint32_t Colour = 0;  // red in the low byte
    std::uint8_t Transparent = 0;

    bool IsBlank() const { return FileName == QLatin1String(kBlankSlideName); }
    bool operator==(const TSlide&) const = default;
};

inline constexpr int kSlideBodySize = 11;
inline constexpr int kSlideExtensionSize = 12;

// The slides of a show in play order; owns them.
class TSlideList {
public:
    int Count() const { return int(slides_.size()); }
    TSlide& operator[](int index) { return slides_[size_t(index)]; }
    const TSlide& operator[](int index) const { return slides_[size_t(index)]; }
    void Add(const TSlide& slide) { slides_.push_back(slide); }
    void Insert(int index, const TSlide& slide);
    void Delete(int index);
    void Clear() { slides_.clear(); }
    auto begin() { return slides_.begin(); }
    auto end() { return slides_.end(); }
    auto begin() const { return slides_.begin(); }
    auto end() const { return slides_.end(); }
    bool operator==(const TSlideList&) const = default;

private:
    std::vector<TSlide> slides_;
};

#pragma pack(push, 1)
// The show's options, exactly as stored at the start of the parameter data.
struct TSlidaneParams {
    std::uint16_t LoopCount;  // passes before the loop-end action; 0 = forever
    std::uint8_t LoopEndAction;  // 0 stop, 1 jump to JumpPageID, 2 "FINISH", 3 "QUIT"
    std::uint8_t JumpPageID[21];  // short string, room 20
    std::int32_t BlockMarker;  // -1 in every block written
    std::int32_t BlockLength;  // 266: the block's bytes after its first 24
    std::uint8_t UseSlideFile;
    std::uint8_t SlideFileName[256];  // short string, room 255, relative to the media folder
    std::uint8_t Seamless;  // honoured only together with UseSlideFile

    QString JumpPage() const { return ShortStringText(JumpPageID, 20); }
    void SetJumpPage(const QString& id) { SetShortString(JumpPageID, 20, id); }
    QString SlideFile() const { return ShortStringText(SlideFileName, 255); }
    void SetSlideFile(const QString& name) { SetShortString(SlideFileName, 255, name); }
};
#pragma pack(pop)
static_assert(sizeof(TSlidaneParams) == 290);

inline constexpr int kSlidaneParamsSize = 290;
inline constexpr std::int32_t kSlidaneBlockLength = 266;

// Reads stored bytes without ever passing their end.
class TSlideSource {
public:
    TSlideSource(const std::uint8_t* data, qsizetype size) : data_(data), size_(size < 0 ? 0 : size) {}
    explicit TSlideSource(const QByteArray& bytes)
        : TSlideSource(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()) {}
    qsizetype Position() const { return pos_; }
    void Seek(qsizetype pos) { pos_ = pos < 0 ? 0 : (pos > size_ ? size_ : pos); }
    qsizetype Size() const { return size_; }
    qsizetype Remaining() const { return size_ - pos_; }
    // Copies n bytes and moves on; false (nothing moved) when fewer remain.
    bool Read(void* into, qsizetype n);
    const std::uint8_t* At(qsizetype pos) const { return data_ + pos; }

private:
    const std::uint8_t* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

// The slide list data: the count, each slide's name and body, then each slide's extension
// (ExtSize set to 12 first).
void WriteSlideList(TSlideList& list, QByteArray& destination);
// Clears the list and reads the count and the records (name and body, plus the extension when
// inlineExtensions); a record that would pass the end is not read. New slides get ExtSize 0
// unless their extension was read inline. False when fewer records than counted were read.
bool ReadSlideList(TSlideList& list, TSlideSource& source, bool inlineExtensions = false);
// Reads one extension block per slide, in order: each block starts with its own size, of which
// at most 12 bytes are taken; a block that would pass the end leaves the slide as it is.
void ReadSlideExtensions(TSlideList& list, TSlideSource& source);
// 4 + each record's 1 + name + 11 bytes, + 12 per slide with extensions.
qsizetype SlideListSize(const TSlideList& list, bool withExtensions);
TSlideList CopySlideList(const TSlideList& list);
// With to inside the list the two slides change places, else the slide at from moves to the end.
void MoveSlide(TSlideList& list, int from, int to);
// The slides that are not "<Blank>", in list order.
int CountMediaNames(const TSlideList& list);
QString MediaNameAt(const TSlideList& list, int n);

// Parameter data: reads either layout into a zeroed block and the list (the slides only when the
// block does not name a slide list file).
void ReadParameterData(const std::uint8_t* data, qsizetype length, TSlidaneParams& block, TSlideList& list);
// Bytes of parameter data: 290, + the slide list data with extensions unless UseSlideFile.
qsizetype ParameterDataLength(const TSlidaneParams& block, const TSlideList& list);
// Marks the block (-1, 266) and gives the block followed, unless UseSlideFile, by the slide list data.
QByteArray WriteParameterData(TSlidaneParams& block, TSlideList& list);

// The ".slc" slide list file, named relative to the media folder (a name that would leave the
// folder is refused). Loading sets the block's loop settings, Seamless, UseSlideFile and
// SlideFileName and replaces the slides; false when the file is missing, short or not a slide
// list (the block and list unchanged then), or when a record is cut short (the slides read so
// far stay). Saving writes the block's settings and every slide; true only when all was written.
inline constexpr std::uint32_t kSlideFileMagic = 0x511DE501;
bool LoadSlideFile(const QString& mediaFolder, const QString& name, TSlidaneParams& block, TSlideList& list);
bool SaveSlideFile(const QString& mediaFolder, const QString& name, const TSlidaneParams& block,
                   const TSlideList& list);
// The file a slide list name stands for inside the media folder; empty when it would leave it.
QString SlideFilePath(const QString& mediaFolder, const QString& name);

// The schedule: the next slide to show after current (-1 before the first), searching count + 1
// candidates so that the current slide itself comes last; -1 when none may be shown at now.
int NextSlideIndex(const TSlideList& list, int current, const QDateTime& now);
int NextSlideIndex(const TSlideList& list, int current);
// Minutes of the day: from <= now <= to, or across midnight when to <= from (equal: all day).
bool InTimeWindow(int now, int from, int to);
// Whether one slide may be shown at now.
bool SlideEligible(const TSlide& slide, const QDateTime& now);

}  // namespace slidane
