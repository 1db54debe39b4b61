#pragma once
// The helper's side of the feed protocol: the registered requests about feeds and stories, the
// story mover and the whole-data block requests, each answered by a WM_COPYDATA sent back to the
// window the request names before the request returns.
#include "platform/win/WinTypes.h"

#include <QByteArray>
#include <QDateTime>

class TRSSFeedList;

constexpr win::UINT kFeedBlockLevel0 = win::WM_USER + 100;
constexpr win::UINT kFeedBlockLevel1 = win::WM_USER + 102;
constexpr win::UINT kFeedBlockLevel2 = win::WM_USER + 104;
constexpr win::LRESULT kFeedBlockAnswer = 100;


// Every feed with its stories in rotation order: level 0 names and stories, level 1 adds the
// feed IDs, level 2 the links and publication dates.
QByteArray BuildFeedBlock(TRSSFeedList& list, int level);

class TFeedornProtocol {
public:
    // ownWindow goes out as the wParam of every answer.
    TFeedornProtocol(TRSSFeedList& list, win::HWND ownWindow);

    // True when msg is one of the protocol's requests, with its answer in result.
    bool Handle(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT& result);

private:
    bool SendReply(win::HWND target, win::ULONG_PTR code, const QByteArray& data);

    TRSSFeedList& m_list;
    win::HWND m_ownWindow;
    win::UINT m_mediaNumber, m_mediaName, m_itemNumber, m_itemTitle, m_itemDescription, m_itemImage,
        m_itemImageDescr, m_increaser;
};
