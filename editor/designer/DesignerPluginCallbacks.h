#pragma once
// What the live plug-ins on the design surface may ask of the editor: the two command callbacks
// the designer hands to the plug-ins it loads ("GET" and "CALL" go to the plug-in request
// dispatcher, "RSS" is answered from the editor's feed client), the feed query language, the media
// resolver for plug-in previews, and the answer to message 1120, with which a plug-in's
// "INVOKERSSCONFIG" request opens the feed helper's own window. All act on the designer that is
// open; without one the callbacks do nothing and the queries answer empty. GUI thread only (the
// designer's plug-in hosts are unthreaded).
#include "platform/win/WinTypes.h"

#include <QString>

#include <cstdint>

class tClientFeedSource;
class tMediaCache;
class tVorlaneProduct;

// What the callbacks need of the page designer.
class tDesignerCallbackHost {
public:
    virtual ~tDesignerCallbackHost();
    // The page being designed; its items' on-screen controls are the plug-in hosts asked for.
    virtual tVorlaneProduct* DesignedPage() = 0;
    // The editor's feed client; null when the designer has none.
    virtual tClientFeedSource* FeedSource() = 0;
    // Where media snapshots come from; null when the designer has none.
    virtual tMediaCache* SnapshotCache() = 0;
    // Disables (false) and enables again the designer and its tool panel while the feed helper's
    // window is up.
    virtual void SetEditingEnabled(bool enabled) = 0;
};

// The designer calls this when it is created and with null when it is destroyed.
void SetCurrentDesigner(tDesignerCallbackHost* designer);
tDesignerCallbackHost* CurrentDesigner();

// At its first show the designer registers itself here, which makes GetMediaSnapshot the plug-in
// host's media resolver; null (at destruction) clears both.
void SetShownDesigner(tDesignerCallbackHost* designer);

// The command callbacks to hand to tVorlaneMediaFile::LoadPlugin. Commands in any letter case;
// any but "GET", "CALL" and "RSS" is ignored. "RSS" takes "variable=query" (without "=" the whole
// text is the query and the variable name is empty) and hands the answer back as that variable.
void DesignerPluginCommand(std::int32_t media, const char16_t* command, const char16_t* text);
void DesignerPluginCommandAnsi(std::int32_t media, const char* command, const char* text);

// The feed query language ("TOTAL", "GET_ID,n", "GET_NAME,F", "GET_TOTAL,F", "STORY_TITLE,F,N" and
// the other story fields, "STORIES,F"), in any letter case, answered from the current designer's
// feed client; empty without one, or for a query that does not read.
QString QueryFeedCache(const QString& query);

// The shown designer's snapshot of a media name (made when missing), with the hourglass up: path
// receives the snapshot's path; true when that file exists.
bool GetMediaSnapshot(const QString& mediaName, QString& path);

// Message 1120: starts the feed helper from the project's helpers folder when it is not running
// (with wParam 1 first copying the editor's own helper there when it is missing; a different
// program of that name is replaced only when the person agrees), shows the helper's window and
// waits, with the designer disabled, until the helper has hidden it again, has gone or stops
// answering; then reloads the feed list. 1 when the window was shown and closed, else 0.
win::LRESULT WMShowFeedHelper(win::WPARAM wParam);
