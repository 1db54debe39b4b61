#include "editor/designer/DesignerPluginCallbacks.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/designer/toolpanel/common/ExternalSources.h"
#include "editor/library/media/MediaCaching.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/PluginRequests.h"
#include "player/page/form/PageFeedSources.h"
#include "player/feeds/VorlaneRSSInterface.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

namespace {

tDesignerCallbackHost* gCurrentDesigner = nullptr;
tDesignerCallbackHost* gShownDesigner = nullptr;

// The item's plug-in host: its on-screen control, else the panel a preview builder set.
tVorlaneMediaFile* PluginHostOf(const tDisplayItem& item)
{
    if (auto* host = dynamic_cast<tVorlaneMediaFile*>(item.control.get()))
        return host;
    return dynamic_cast<tVorlaneMediaFile*>(item.panel);
}

void DispatchDesignerCommand(std::int32_t media, const QString& command, const QString& text)
{
    const QString upper = command.toUpper();
    const bool request = upper == QLatin1String("GET") || upper == QLatin1String("CALL");
    if (!request && upper != QLatin1String("RSS"))
        return;
    tDesignerCallbackHost* designer = gCurrentDesigner;
    tVorlaneProduct* page = designer ? designer->DesignedPage() : nullptr;
    if (!page)
        return;
    // By index, read afresh each round: a request may run a dialog while the page changes.
    for (int i = 0; i < page->ItemCount(); ++i) {
        const tDisplayItem* item = page->GetItem(i);
        tVorlaneMediaFile* host = item ? PluginHostOf(*item) : nullptr;
        if (!host || !host->HasMediaHandle(media))
            continue;
        if (request) {
            HandlePluginRequest(host, text);
        } else {
            const int equals = text.indexOf(u'=');
            const QString variable = equals < 0 ? QString() : text.left(equals);
            const QString query = equals < 0 ? text : text.mid(equals + 1);
            host->SetVariable(variable, QueryFeedCache(query));
        }
        if (gCurrentDesigner != designer || designer->DesignedPage() != page)
            return;
    }
}

// Waits, keeping the user interface alive, until the helper has hidden its window again, has gone
// (a helper that ended never says so) or no longer answers within a few seconds (a hung helper
// would never say so either). The person may keep the window up as long as they like. False when
// the helper stopped answering.
bool WaitForHelperWindow(const bool& done)
{
    constexpr int kRoundsBetweenChecks = 20;
    constexpr win::UINT kAnswerTimeoutMs = 5000;
    for (int round = 1; !done && tRSSInterface::HelperRunning(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        if (done)
            break;
        QThread::msleep(100);
        if (round % kRoundsBetweenChecks == 0 && !tRSSInterface::HelperResponding(kAnswerTimeoutMs))
            return false;
    }
    return true;
}

}  // namespace

tDesignerCallbackHost::~tDesignerCallbackHost()
{
    if (gCurrentDesigner == this)
        gCurrentDesigner = nullptr;
    if (gShownDesigner == this)
        SetShownDesigner(nullptr);
}

void SetCurrentDesigner(tDesignerCallbackHost* designer)
{
    gCurrentDesigner = designer;
}

tDesignerCallbackHost* CurrentDesigner()
{
    return gCurrentDesigner;
}

void SetShownDesigner(tDesignerCallbackHost* designer)
{
    gShownDesigner = designer;
    if (designer)
        SetPreviewMediaResolver([](const QString& name, QString& path) { return GetMediaSnapshot(name, path); });
    else
        SetPreviewMediaResolver({});
}

void DesignerPluginCommand(std::int32_t media, const char16_t* command, const char16_t* text)
{
    DispatchDesignerCommand(media, command ? QString::fromUtf16(command) : QString(),
                            text ? QString::fromUtf16(text) : QString());
}

void DesignerPluginCommandAnsi(std::int32_t media, const char* command, const char* text)
{
    DispatchDesignerCommand(media, command ? QString::fromUtf8(command) : QString(),
                            text ? QString::fromUtf8(text) : QString());
}

QString QueryFeedCache(const QString& query)
{
    tClientFeedSource* feeds = gCurrentDesigner ? gCurrentDesigner->FeedSource() : nullptr;
    return feeds ? FeedQueryAnswer(query, *feeds) : QString();
}

bool GetMediaSnapshot(const QString& mediaName, QString& path)
{
    tMediaCache* cache = gShownDesigner ? gShownDesigner->SnapshotCache() : nullptr;
    if (!cache)
        return false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    path = cache->GetSnapshot(mediaName);
    QGuiApplication::restoreOverrideCursor();
    return !path.isEmpty() && QFileInfo::exists(path);
}

win::LRESULT WMShowFeedHelper(win::WPARAM wParam)
{
    tDesignerCallbackHost* designer = gCurrentDesigner;
    tClientFeedSource* feeds = designer ? designer->FeedSource() : nullptr;
    if (!feeds)
        return 0;
    tRSSInterface& client = feeds->Client();
    // Only a plug-in that the person allowed to install the helper gets it copied in.
    if (!EnsureFeedHelperRuns(CurrentHelpersFolder, wParam == 1 ? tHelperInstall::Allowed : tHelperInstall::Never,
                              nullptr))
        return 0;
    bool done = false;
    client.SetHidedNotification([&done] { done = true; });
    if (!client.ShowHelperConfig()) {
        client.SetHidedNotification({});
        return 0;
    }
    designer->SetEditingEnabled(false);
    const bool answering = WaitForHelperWindow(done);
    // The designer may have gone while the window was up.
    if (gCurrentDesigner == designer)
        designer->SetEditingEnabled(true);
    client.SetHidedNotification({});
    // A hung helper would hold every reload request for its whole time-out.
    if (!answering)
        return 0;
    client.LoadFeeds(false);
    return 1;
}
