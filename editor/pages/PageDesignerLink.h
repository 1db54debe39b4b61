#pragma once
// How the page list editor reaches the page designer and the change-media dialog, which live in
// other libraries: the program's set-up installs the openers.
#include "core/model/records/VorlaneProduct.h"
#include "platform/win/WinTypes.h"

#include <QString>

#include <functional>

class QWidget;
class tMediaCache;
class tRSSInterface;
class tSerialBarcodeReader;
class tVorlaneProject;
class tVorlaneSession;

// What the designer is opened with. The designer sends message 1316 to CallerWindow once it shows.
struct TPageDesignerRequest {
    tMediaCache* MediaCache = nullptr;
    tVorlaneProject* Project = nullptr;
    tVorlaneProduct* Page = nullptr;
    tVorlaneSession* Session = nullptr;
    tSerialBarcodeReader* BarcodeReader = nullptr;
    tRSSInterface* Feeds = nullptr;
    win::HWND CallerWindow = 0;
    int ProjectKey = 0;
    QWidget* Owner = nullptr;
    // Saves the page while the designer is still open, when it is to close with OK; false keeps
    // it open with the changes (TProductEditor::SaveChanges). Empty: the caller saves afterwards.
    std::function<bool(QWidget* designer)> Save;
};

// Shows the designer modally on the request's page; true when it closed with OK (the page then
// holds the edits; saving is the caller's task).
using PageDesignerOpener = std::function<bool(const TPageDesignerRequest& request)>;
void SetPageDesignerOpener(PageDesignerOpener opener);
// Runs the opener; false without one.
bool OpenPageDesigner(const TPageDesignerRequest& request);

// The change-media dialog on a page just made from a layout, with its targeting masks: true when
// the user went on. Without an opener the page is taken as the layout made it.
using ChangeMediaOpener = std::function<bool(tVorlaneProduct& page, tVorlaneSession* session, const QString& mediaFolder,
                                             tTargetingMasks& masks, QWidget* owner)>;
void SetChangeMediaOpener(ChangeMediaOpener opener);
bool OpenChangeMedia(tVorlaneProduct& page, tVorlaneSession* session, const QString& mediaFolder, QWidget* owner);
