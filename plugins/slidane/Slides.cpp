#include "plugins/slidane/Slides.h"

#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SaveFile.h"
#include "text/CodePageTranslation.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace slidane {
namespace {

const QDate kSlidesDayZero(2003, 1, 1);

template <typename T>
void PutSlideValue(std::uint8_t*& at, T value)
{
    std::memcpy(at, &value, sizeof(T));
    at += sizeof(T);
}

template <typename T>
void GetSlideValue(const std::uint8_t*& at, T& value)
{
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
}

void PutSlideBody(const TSlide& s, std::uint8_t* out)
{
    PutSlideValue(out, s.TransitionNumber);
    PutSlideValue(out, s.TransitionTime);
    PutSlideValue(out, s.Schedule);
    PutSlideValue(out, s.FromHour);
    PutSlideValue(out, s.FromMinute);
    PutSlideValue(out, s.ToHour);
    PutSlideValue(out, s.ToMinute);
    PutSlideValue(out, s.DisplayTime);
    PutSlideValue(out, s.WaitForMedia);
}

void GetSlideBody(TSlide& s, const std::uint8_t* in)
{
    GetSlideValue(in, s.TransitionNumber);
    GetSlideValue(in, s.TransitionTime);
    GetSlideValue(in, s.Schedule);
    GetSlideValue(in, s.FromHour);
    GetSlideValue(in, s.FromMinute);
    GetSlideValue(in, s.ToHour);
    GetSlideValue(in, s.ToMinute);
    GetSlideValue(in, s.DisplayTime);
    GetSlideValue(in, s.WaitForMedia);
}

void PutSlideExtension(const TSlide& s, std::uint8_t* out)
{
    PutSlideValue(out, s.ExtSize);
    PutSlideValue(out, s.StartDate);
    PutSlideValue(out, s.EndDate);
    PutSlideValue(out, s.UseDates);
    PutSlideValue(out, s.Colour);
    PutSlideValue(out, s.Transparent);
}

void GetSlideExtension(TSlide& s, const std::uint8_t* in)
{
    GetSlideValue(in, s.ExtSize);
    GetSlideValue(in, s.StartDate);
    GetSlideValue(in, s.EndDate);
    GetSlideValue(in, s.UseDates);
    GetSlideValue(in, s.Colour);
    GetSlideValue(in, s.Transparent);
}

std::uint16_t ClampedDayNumber(const QDate& date)
{
    return std::uint16_t(std::clamp(DayNumber(date), 0, 65535));
}

#pragma pack(push, 1)
struct TSlideFileHeader {
    std::uint32_t Magic;
    std::uint16_t LoopCount;
    std::uint8_t LoopEndAction;
    std::uint8_t JumpPageID[21];
    std::int32_t SlideCount;
    std::uint8_t Seamless;
};
#pragma pack(pop)
static_assert(sizeof(TSlideFileHeader) == 33);

constexpr int kSlideFileRecordSize = 256 + kSlideBodySize + kSlideExtensionSize;
// A slide list is read whole: up to 100,000 slides, far more than any show holds.
constexpr qint64 kMaxSlideFileBytes = qint64(sizeof(TSlideFileHeader)) + 100000LL * kSlideFileRecordSize;

}  // namespace

QByteArray ShortStringBytes(const QString& text, int capacity)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= capacity)
        return bytes;
    // Cut before a continuation byte never splits a character.
    qsizetype n = capacity;
    while (n > 0 && (std::uint8_t(bytes[n]) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

QString StoredText(const std::uint8_t* bytes, int length)
{
    // Shows made on a Windows machine hold their texts in its code page.
    return AnsiBytesToWide(QByteArray(reinterpret_cast<const char*>(bytes), length));
}

QString ShortStringText(const std::uint8_t* shortString, int capacity)
{
    return StoredText(shortString + 1, std::min<int>(shortString[0], capacity));
}

void SetShortString(std::uint8_t* shortString, int capacity, const QString& text)
{
    const QByteArray bytes = ShortStringBytes(text, capacity);
    shortString[0] = std::uint8_t(bytes.size());
    std::memcpy(shortString + 1, bytes.constData(), size_t(bytes.size()));
}

int DayNumber(const QDate& date)
{
    return int(kSlidesDayZero.daysTo(date));
}

QDate DateOfDayNumber(int dayNumber)
{
    return kSlidesDayZero.addDays(dayNumber);
}

TSlide::TSlide() : TSlide(QDate::currentDate()) {}

TSlide::TSlide(const QDate& today) : StartDate(ClampedDayNumber(today)), EndDate(ClampedDayNumber(today)) {}

void TSlideList::Insert(int index, const TSlide& slide)
{
    index = std::clamp(index, 0, Count());
    slides_.insert(slides_.begin() + index, slide);
}

void TSlideList::Delete(int index)
{
    if (index >= 0 && index < Count())
        slides_.erase(slides_.begin() + index);
}

bool TSlideSource::Read(void* into, qsizetype n)
{
    if (n < 0 || n > Remaining())
        return false;
    std::memcpy(into, data_ + pos_, size_t(n));
    pos_ += n;
    return true;
}

void WriteSlideList(TSlideList& list, QByteArray& destination)
{
    const std::int32_t count = list.Count();
    destination.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const TSlide& s : list) {
        const QByteArray name = ShortStringBytes(s.FileName, 255);
        destination.append(char(name.size()));
        destination.append(name);
        std::uint8_t body[kSlideBodySize];
        PutSlideBody(s, body);
        destination.append(reinterpret_cast<const char*>(body), kSlideBodySize);
    }
    for (TSlide& s : list) {
        s.ExtSize = kSlideExtensionSize;
        std::uint8_t ext[kSlideExtensionSize];
        PutSlideExtension(s, ext);
        destination.append(reinterpret_cast<const char*>(ext), kSlideExtensionSize);
    }
}

bool ReadSlideList(TSlideList& list, TSlideSource& source, bool inlineExtensions)
{
    list.Clear();
    std::int32_t count = 0;
    if (!source.Read(&count, sizeof count))
        return false;
    const int tail = kSlideBodySize + (inlineExtensions ? kSlideExtensionSize : 0);
    for (std::int32_t i = 0; i < count; ++i) {
        // A record that does not lie wholly inside the data is not read; the count is never
        // trusted beyond what the data can hold.
        if (source.Remaining() < 1)
            return false;
        const int length = *source.At(source.Position());
        if (source.Remaining() < 1 + length + tail)
            return false;
        TSlide s(DateOfDayNumber(0));
        s.FileName = StoredText(source.At(source.Position() + 1), length);
        GetSlideBody(s, source.At(source.Position() + 1 + length));
        if (inlineExtensions)
            GetSlideExtension(s, source.At(source.Position() + 1 + length + kSlideBodySize));
        else
            s.ExtSize = 0;
        source.Seek(source.Position() + 1 + length + tail);
        list.Add(s);
    }
    return true;
}

void ReadSlideExtensions(TSlideList& list, TSlideSource& source)
{
    qsizetype at = source.Position();
    for (TSlide& s : list) {
        if (source.Size() - at < 2)
            break;
        std::uint16_t size = 0;
        std::memcpy(&size, source.At(at), 2);
        const int take = std::min<int>(size, kSlideExtensionSize);
        if (source.Size() - at < take)
            break;
        std::uint8_t ext[kSlideExtensionSize] = {};
        std::memcpy(ext, source.At(at), size_t(take));
        GetSlideExtension(s, ext);
        at += size;
    }
    source.Seek(at);
}

qsizetype SlideListSize(const TSlideList& list, bool withExtensions)
{
    qsizetype size = 4;
    for (const TSlide& s : list)
        size += 1 + ShortStringBytes(s.FileName, 255).size() + kSlideBodySize + (withExtensions ? kSlideExtensionSize : 0);
    return size;
}

TSlideList CopySlideList(const TSlideList& list)
{
    return list;
}

void MoveSlide(TSlideList& list, int from, int to)
{
    if (from < 0 || from >= list.Count())
        return;
    if (to >= 0 && to < list.Count()) {
        std::swap(list[from], list[to]);
        return;
    }
    const TSlide s = list[from];
    list.Delete(from);
    list.Add(s);
}

int CountMediaNames(const TSlideList& list)
{
    return int(std::count_if(list.begin(), list.end(), [](const TSlide& s) { return !s.IsBlank(); }));
}

QString MediaNameAt(const TSlideList& list, int n)
{
    if (n < 0 || n >= list.Count())
        return {};
    for (const TSlide& s : list) {
        if (s.IsBlank())
            continue;
        if (n-- == 0)
            return s.FileName;
    }
    return {};
}

void ReadParameterData(const std::uint8_t* data, qsizetype length, TSlidaneParams& block, TSlideList& list)
{
    std::memset(&block, 0, sizeof block);
    list.Clear();
    if (!data || length <= 0)
        return;
    auto* raw = reinterpret_cast<std::uint8_t*>(&block);
    if (length <= 24) {
        std::memcpy(raw, data, size_t(length));
        return;
    }
    std::memcpy(raw, data, 24);
    qsizetype listStart = 24;
    bool marked = false;
    if (length >= 32) {
        std::int32_t marker = 0;
        std::memcpy(&marker, data + 24, 4);
        if (marker < 0) {
            marked = true;
            std::int32_t blockLength = 0;
            std::memcpy(&blockLength, data + 28, 4);
            // The block length comes from the data: it never copies past the block or the data,
            // and a negative one counts as none.
            const qsizetype total = std::max<qsizetype>(0, qsizetype(blockLength)) + 24;
            std::memcpy(raw, data, size_t(std::min({total, qsizetype(kSlidaneParamsSize), length})));
            listStart = std::min(total, length);
        }
    }
    if (block.UseSlideFile)
        return;
    if (listStart >= length)
        return;
    TSlideSource source(data + listStart, length - listStart);
    ReadSlideList(list, source);
    // The size the records take as read, from their own length bytes: a name's text may take
    // other bytes once decoded (a Windows-1252 name), so it cannot tell the layout.
    const qsizetype expected = (marked ? listStart : 0) + source.Position() + kSlideExtensionSize * qsizetype(list.Count());
    if (expected != length) {
        source.Seek(0);
        ReadSlideList(list, source, true);
    }
    ReadSlideExtensions(list, source);
}

qsizetype ParameterDataLength(const TSlidaneParams& block, const TSlideList& list)
{
    return kSlidaneParamsSize + (block.UseSlideFile ? 0 : SlideListSize(list, true));
}

QByteArray WriteParameterData(TSlidaneParams& block, TSlideList& list)
{
    block.BlockMarker = -1;
    block.BlockLength = kSlidaneBlockLength;
    QByteArray data(reinterpret_cast<const char*>(&block), kSlidaneParamsSize);
    if (!block.UseSlideFile)
        WriteSlideList(list, data);
    return data;
}

QString SlideFilePath(const QString& mediaFolder, const QString& name)
{
    return platform::ResolveFileName(mediaFolder, name);
}

bool LoadSlideFile(const QString& mediaFolder, const QString& name, TSlidaneParams& block, TSlideList& list)
{
    const QString path = SlideFilePath(mediaFolder, name);
    if (path.isEmpty())
        return false;
    QByteArray bytes;
    if (!platform::ReadRegularFile(path, kMaxSlideFileBytes, bytes))
        return false;
    qsizetype at = 0;
    const auto take = [&](void* into, qsizetype count) {
        if (bytes.size() - at < count)
            return false;
        std::memcpy(into, bytes.constData() + at, size_t(count));
        at += count;
        return true;
    };
    TSlideFileHeader header{};
    if (!take(&header, sizeof header) || header.Magic != kSlideFileMagic)
        return false;
    block.LoopCount = header.LoopCount;
    block.LoopEndAction = header.LoopEndAction;
    std::memcpy(block.JumpPageID, header.JumpPageID, sizeof block.JumpPageID);
    block.JumpPageID[0] = std::min<std::uint8_t>(block.JumpPageID[0], 20);
    block.Seamless = header.Seamless;
    block.UseSlideFile = 1;
    block.SetSlideFile(name);
    list.Clear();
    for (std::int32_t i = 0; i < header.SlideCount; ++i) {
        std::uint8_t record[kSlideFileRecordSize];
        if (!take(record, sizeof record))
            return false;
        TSlide s(DateOfDayNumber(0));
        s.FileName = ShortStringText(record, 255);
        GetSlideBody(s, record + 256);
        GetSlideExtension(s, record + 256 + kSlideBodySize);
        list.Add(s);
    }
    return true;
}

bool SaveSlideFile(const QString& mediaFolder, const QString& name, const TSlidaneParams& block,
                   const TSlideList& list)
{
    const QString path = SlideFilePath(mediaFolder, name);
    if (path.isEmpty())
        return false;
    QByteArray bytes;
    TSlideFileHeader header{};
    header.Magic = kSlideFileMagic;
    header.LoopCount = block.LoopCount;
    header.LoopEndAction = block.LoopEndAction;
    SetShortString(header.JumpPageID, 20, block.JumpPage());
    header.SlideCount = list.Count();
    header.Seamless = block.Seamless;
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (const TSlide& s : list) {
        std::uint8_t record[kSlideFileRecordSize] = {};
        SetShortString(record, 255, s.FileName);
        PutSlideBody(s, record + 256);
        PutSlideExtension(s, record + 256 + kSlideBodySize);
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    // Whole or not at all: the slide list keeps what it held when the new one cannot be written.
    return platform::SaveFile(path, bytes);
}

bool InTimeWindow(int now, int from, int to)
{
    if (to > from)
        return from <= now && now <= to;
    return now >= from || now <= to;
}

bool SlideEligible(const TSlide& slide, const QDateTime& now)
{
    if (slide.Schedule == 1)
        return true;
    if (slide.Schedule != 2)
        return false;
    const QTime t = now.time();
    if (!InTimeWindow(t.hour() * 60 + t.minute(), slide.FromHour * 60 + slide.FromMinute,
                      slide.ToHour * 60 + slide.ToMinute))
        return false;
    if (!slide.UseDates)
        return true;
    const QDate a = DateOfDayNumber(slide.StartDate);
    const QDate b = DateOfDayNumber(slide.EndDate);
    const QDate today = now.date();
    return today >= std::min(a, b) && today <= std::max(a, b);
}

int NextSlideIndex(const TSlideList& list, int current, const QDateTime& now)
{
    const int count = list.Count();
    if (count == 0)
        return -1;
    int index = current;
    for (int n = 0; n <= count; ++n) {
        index = index + 1 >= count ? 0 : index + 1;
        if (index < 0)
            index = 0;
        if (SlideEligible(list[index], now))
            return index;
    }
    return -1;
}

int NextSlideIndex(const TSlideList& list, int current)
{
    return NextSlideIndex(list, current, QDateTime::currentDateTime());
}

}  // namespace slidane
