/*
 * Answers window messages with data from a feed list. TFeedornProtocol::Handle matches the message
 * ID, unpacks indexes or a step from lParam, and either puts a count in result or builds a byte
 * array that SendReply passes on as WM_COPYDATA. The small append functions set the byte layout,
 * and BuildFeedBlock uses them to pack the whole list into one answer. Name, story and block
 * answers are read under the list's lock.
 */
#include "feedhelper/FeedornProtocol.h"

#include "feedhelper/uFeedornMedia.h"
#include "platform/win/Messages.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/DatetimeCalc.h"

#include <QtEndian>

#include <cstring>

namespace {

// A client that does not take its answer within this time is given up on, so one hung client
// cannot stop the helper answering the others.
constexpr win::UINT kReplyTimeoutMs = 5000;

// These go out as dwData and tell the receiver which kind of answer it holds, so the numbers are
// part of the protocol and cannot be changed on one side alone.
enum { kCodeMediaName = 0, kCodeTitle = 1, kCodeDescription = 2, kCodeImage = 3, kCodeImageDescr = 4, kCodeBlock = 10 };

void appendInt32(QByteArray& out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendInt16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// The length counts UTF-16 units, not bytes, and no terminator follows: "News" becomes the number
// 4 and then 8 bytes, 12 in all.
void appendWide(QByteArray& out, const QString& text)
{
    appendInt32(out, qint32(text.size()));
    for (const QChar c : text)
        appendInt16(out, c.unicode());
}

void appendDouble(QByteArray& out, double value)
{
    // The bits are copied into an integer of the same size because the byte order is set on
    // integers.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

}  // namespace

// The layout carries no field marks, so a reader must know the level and read in this exact order.
// One feed "News" without stories at level 1 takes 4 + 12 + 4 + 4 = 24 bytes: feed count, name,
// ID, story count.
QByteArray BuildFeedBlock(TRSSFeedList& list, int level)
{
    QByteArray out;
    // Held over the whole loop, so the count written first matches the feeds that follow it.
    std::lock_guard<std::recursive_mutex> guard(list.Mutex());
    const int count = list.Count();
    appendInt32(out, count);
    for (int i = 0; i < count; ++i) {
        TRSSFeed* feed = list.GetFeed(i);
        std::lock_guard<std::recursive_mutex> feedGuard(feed->Mutex());
        appendWide(out, feed->Name);
        if (level >= 1)
            appendInt32(out, feed->ID);
        const int stories = feed->StoryCount();
        appendInt32(out, stories);
        for (int n = 0; n < stories; ++n) {
            const TRSSFeedStoryData story = feed->GetStory(n);
            appendWide(out, story.Title);
            appendWide(out, story.Description);
            appendWide(out, story.MediaFile);
            appendWide(out, story.MediaDescription);
            if (level >= 2) {
                appendWide(out, story.Link);
                appendDouble(out, DateTimeToDays(story.PubDate));
            }
        }
    }
    return out;
}

// The message IDs are obtained at run time, which is why Handle compares them with ifs and not a
// switch. The list is kept by reference and must outlive this object.
TFeedornProtocol::TFeedornProtocol(TRSSFeedList& list, win::HWND ownWindow)
    : m_list(list), m_ownWindow(ownWindow), m_mediaNumber(RegisterHelperMessage(4)),
      m_mediaName(RegisterHelperMessage(5)), m_itemNumber(RegisterHelperMessage(6)),
      m_itemTitle(RegisterHelperMessage(7)), m_itemDescription(RegisterHelperMessage(8)),
      m_itemImage(RegisterHelperMessage(9)), m_itemImageDescr(RegisterHelperMessage(12)),
      m_increaser(RegisterHelperMessage(10))
{
}

bool TFeedornProtocol::SendReply(win::HWND target, win::ULONG_PTR code, const QByteArray& data)
{
    if (!target)
        return false;
    // The struct only points at data's bytes; that is enough because the send does not return
    // before the receiver has answered or the wait is given up.
    win::COPYDATASTRUCT cds;
    cds.dwData = code;
    cds.cbData = win::DWORD(data.size());
    cds.lpData = const_cast<char*>(data.constData());
    win::DWORD_PTR answer = 0;
    return win::SendMessageTimeout(target, win::WM_COPYDATA, m_ownWindow, reinterpret_cast<win::LPARAM>(&cds),
                                   win::SMTO_ABORTIFHUNG, kReplyTimeoutMs, &answer) != 0;
}

bool TFeedornProtocol::Handle(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT& result)
{
    if (msg == 0)
        return false;
    // From here result is overwritten even when the message turns out not to belong to the
    // protocol; only message 0 leaves it as it was.
    result = 0;
    if (msg == m_mediaNumber) {
        result = m_list.Count();
        return true;
    }
    if (msg == m_mediaName) {
        std::lock_guard<std::recursive_mutex> guard(m_list.Mutex());
        if (TRSSFeed* feed = m_list.GetFeed(int(lParam))) {
            QByteArray data;
            // Only the low 16 bits of the index are echoed, so the client can match the name to
            // its request.
            appendInt16(data, quint16(lParam & 0xFFFF));
            {
                // The inner scope releases the feed's lock before the send, which may wait for
                // seconds.
                std::lock_guard<std::recursive_mutex> feedGuard(feed->Mutex());
                data.append(feed->Name.toUtf8());
            }
            data.append('\0');
            SendReply(win::HWND(wParam), kCodeMediaName, data);
        }
        return true;
    }
    if (msg == m_itemNumber) {
        std::lock_guard<std::recursive_mutex> guard(m_list.Mutex());
        if (TRSSFeed* feed = m_list.GetFeed(int(lParam)))
            result = feed->StoryCount();
        return true;
    }
    if (msg == m_itemTitle || msg == m_itemDescription || msg == m_itemImage || msg == m_itemImageDescr) {
        // The feed index is in the high word and the story index in the low one: 0x00010002 asks
        // for story 2 of feed 1.
        const int feedIndex = int((quint32(lParam) >> 16) & 0xFFFF);
        const int storyIndex = int(quint32(lParam) & 0xFFFF);
        std::lock_guard<std::recursive_mutex> guard(m_list.Mutex());
        TRSSFeed* feed = m_list.GetFeed(feedIndex);
        // A feed without stories always ends here, since the story index is never below 0. The
        // request still counts as handled, but nothing is sent.
        if (!feed || storyIndex >= feed->StoryCount())
            return true;
        const TRSSFeedStoryData story = feed->GetStory(storyIndex);
        QByteArray data;
        appendInt16(data, quint16(feedIndex));
        appendInt16(data, quint16(storyIndex));
        win::ULONG_PTR code = kCodeTitle;
        if (msg == m_itemTitle) {
            data.append(story.Title.toUtf8());
        } else if (msg == m_itemDescription) {
            code = kCodeDescription;
            data.append(story.Description.toUtf8());
        } else if (msg == m_itemImage) {
            code = kCodeImage;
            data.append(story.MediaFile.toUtf8());
        } else {
            code = kCodeImageDescr;
            data.append(story.MediaDescription.toUtf8());
        }
        SendReply(win::HWND(wParam), code, data);
        return true;
    }
    if (msg == m_increaser) {
        // The low word is the step, the next byte the feed ID and the top byte the mode:
        // 0x01030002 moves feed ID 3 back by two. A step of 0 returns the feed to its first story,
        // and modes above 2 move nothing.
        const quint32 bits = quint32(lParam);
        const int count = int(bits & 0xFFFF);
        const int id = int((bits >> 16) & 0xFF);
        const int mode = int((bits >> 24) & 0xFF);
        if (mode == 0)
            m_list.AdvanceFeedById(id, count);
        else if (mode == 1)
            m_list.AdvanceFeedById(id, -count);
        else if (mode == 2)
            m_list.AdvanceFeedById(id, 0);
        return true;
    }
    if (msg == kFeedBlockLevel0 || msg == kFeedBlockLevel1 || msg == kFeedBlockLevel2) {
        const int level = msg == kFeedBlockLevel0 ? 0 : msg == kFeedBlockLevel1 ? 1 : 2;
        // Unlike the registered requests, these name the answering window in lParam, not wParam.
        SendReply(win::HWND(lParam), kCodeBlock, BuildFeedBlock(m_list, level));
        result = kFeedBlockAnswer;
        return true;
    }
    return false;
}
