#include "player/page/form/PluginItem.h"

#include "core/plugins/VorlaneMediaType.h"
#include "platform/gui/GuiThread.h"
#include "platform/win/InputMessages.h"

#include <QPointer>

#include <mutex>

namespace {

std::mutex gHandlerLock;
tPluginCommandHandler gHandler;

void Deliver(std::int32_t media, const QString& name, const QString& value)
{
    // The item being loaded is taken now: once the load returns it is no longer marked.
    QPointer<tVorlaneMediaFile> loading = PluginItemBeingLoaded.load();
    const bool wasLoading = !loading.isNull();
    auto run = [media, loading, wasLoading, name, value] {
        tPluginCommandHandler handler;
        {
            std::lock_guard l(gHandlerLock);
            handler = gHandler;
        }
        // An item that went while the command waited is no longer there to answer it.
        if (handler && (!wasLoading || loading))
            handler(media, loading.data(), name, value);
    };
    // The page's widgets live on the GUI thread; a worker's command is queued there.
    platform::PostToGuiThread(run);
}

}  // namespace

std::int32_t PlayerChooseMedia(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

void PageCommandCallbackA(std::int32_t media, const char* name, const char* value)
{
    Deliver(media, QString::fromUtf8(name ? name : ""), QString::fromUtf8(value ? value : ""));
}

void PageCommandCallback(std::int32_t media, const char16_t* name, const char16_t* value)
{
    Deliver(media, name ? QString::fromUtf16(name) : QString(), value ? QString::fromUtf16(value) : QString());
}

void SetPluginCommandHandler(tPluginCommandHandler handler)
{
    std::lock_guard l(gHandlerLock);
    gHandler = std::move(handler);
}

void RunPluginCommand(TVorlaneFrm* target, std::int32_t media, tVorlaneMediaFile* beingLoaded, const QString& name,
                      const QString& value, const std::function<void(const QString&)>& toolbox)
{
    auto line = [&](const QString& text) {
        if (toolbox)
            toolbox(text);
    };
    if (!target) {
        line(name + QStringLiteral(" - Control not found"));
        return;
    }
    try {
        if (media == 0) {
            target->SWFFSCommand(nullptr, name, value);
            return;
        }
        for (tVorlaneMediaFile* item : target->findChildren<tVorlaneMediaFile*>()) {
            if (item->HasMediaHandle(media)) {
                target->SWFFSCommand(item, name, value);
                return;
            }
        }
        if (beingLoaded) {
            try {
                target->SWFFSCommand(beingLoaded, name, value);
                line(name + QStringLiteral(" - sent to last vln loaded"));
            } catch (...) {
            }
        }
        line(name + QStringLiteral(" - ") + value);
    } catch (...) {
        line(name + QStringLiteral(" - ") + value);
    }
}

bool IsScreenSleepPlugin(const QString& mediaPath)
{
    QString name = mediaPath;
    name.replace(u'\\', u'/');
    return name.mid(name.lastIndexOf(u'/') + 1).toUpper() == QStringLiteral("DOZEMARK.VLN");
}

bool LoadPagePlugin(tVorlaneMediaFile& panel, const QString& mediaPath, const QString& paramText,
                    const QString& mediaFolder)
{
    return panel.LoadPlugin(false, mediaPath, paramText, &PageCommandCallbackA, &PageCommandCallback,
                            &PlayerChooseMedia, mediaFolder, true, false);
}

void RoutePluginPanelInput(tVorlaneMediaFile& panel, TVorlaneFrm& form)
{
    QPointer<TVorlaneFrm> target(&form);
    QPointer<tVorlaneMediaFile> source(&panel);
    panel.SetPanelMessageHandler([target, source](win::UINT message, win::WPARAM, win::LPARAM lParam) {
        if (target && source)
            target->PluginPanelInput(*source, message, QPoint(win::PointX(lParam), win::PointY(lParam)));
    });
}

std::unique_ptr<tPageMedia> MakePluginMedia(tVorlaneMediaFile* panel)
{
    return std::make_unique<tPluginMedia>(panel);
}
