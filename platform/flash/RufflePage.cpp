#include "platform/flash/RufflePage.h"

#include "platform/files/Paths.h"
#include "platform/swf/SwfFile.h"
#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <utility>

// The page's resources live in this static library: register them before the first use.
static void InitFlashResources()
{
    Q_INIT_RESOURCE(flash);
}

namespace vln::flash {

namespace {

QByteArray RuffleHostPage()
{
    static const bool once = (InitFlashResources(), true);
    (void)once;
    QFile f(QStringLiteral(":/vorlane/flash/RuffleHost.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray MimeOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript";
    if (name.endsWith(QLatin1String(".wasm")))
        return "application/wasm";
    if (name.endsWith(QLatin1String(".html")))
        return "text/html";
    return "application/octet-stream";
}

// The callbacks that the page calls on the movie, and the call that tells the page that the
// first frame has run (with the root's _width, _height and _totalframes).
SwfActions BridgeActions(int generation)
{
    SwfActions a;
    auto expose = [&a](const QString& name, const QStringList& params, const SwfActions& body) {
        a.DefineFunction(params, body);
        a.PushNull().PushString(name).PushInt(3).PushExternalInterface();
        a.PushString(QStringLiteral("addCallback")).Op(kActionCallMethod).Op(kActionPop);
    };
    const QString n = QStringLiteral("__vlnN"), v = QStringLiteral("__vlnV");
    const QString t = QStringLiteral("__vlnT"), i = QStringLiteral("__vlnI");
    SwfActions set;
    set.PushString(n).Op(kActionGetVariable).PushString(v).Op(kActionGetVariable).Op(kActionSetVariable);
    expose(QStringLiteral("__vlnSet"), {n, v}, set);
    SwfActions get;
    get.PushString(n).Op(kActionGetVariable).Op(kActionGetVariable).Op(kActionReturn);
    expose(QStringLiteral("__vlnGet"), {n}, get);
    SwfActions prop;
    prop.PushString(t).Op(kActionGetVariable).PushString(i).Op(kActionGetVariable).Op(kActionGetProperty).Op(kActionReturn);
    expose(QStringLiteral("__vlnProp"), {t, i}, prop);
    SwfActions stop;
    stop.Op(kActionStop);
    expose(QStringLiteral("__vlnStop"), {}, stop);
    SwfActions play;
    play.Op(kActionPlay);
    expose(QStringLiteral("__vlnPlay"), {}, play);
    SwfActions rewind;
    rewind.GotoFrame(0);
    expose(QStringLiteral("__vlnRewind"), {}, rewind);
    // ExternalInterface.call("__vlnReady", load number, _width, _height, _totalframes) of the
    // root: the number tells a late call of a replaced movie from the current one's.
    for (int property : {5, 9, 8})
        a.PushString(QStringLiteral("/")).PushInt(property).Op(kActionGetProperty);
    a.PushInt(generation);
    a.PushString(QStringLiteral("__vlnReady")).PushInt(5).PushExternalInterface();
    a.PushString(QStringLiteral("call")).Op(kActionCallMethod).Op(kActionPop);
    return a;
}

// A one-frame movie with nothing on its stage: it makes Ruffle compile its code. Its stage is
// black, as the page is: without a colour of its own the player clears it to white, and the
// kept page's last picture is what its view shows for a moment when a control takes it (in the
// corner its old size covers, until the page has drawn at the control's size).
QByteArray BlankMovie(int generation)
{
    QByteArray attributes;
    PutU32(attributes, 0);
    const QByteArray black(3, '\0');  // SetBackgroundColor: red, green, blue
    const QByteArray body = SwfTag(69, attributes) + SwfTag(9, black) + BridgeActions(generation).DoActionTag() +
                            SwfTag(1, {}) + SwfTag(0, {});
    return SwfFileHeader(8, QRect(0, 0, 20 * 20, 20 * 20), 25.0, 1, int(body.size())) + body;
}

}  // namespace

QString RuffleFolder()
{
    const QString fromEnv = qEnvironmentVariable("VORLANE_RUFFLE_DIR");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).absolutePath() + u'/';
    const QString beside = platform::ExeFolder() + QStringLiteral("ruffle/");
    if (QFileInfo::exists(beside + QStringLiteral("ruffle.js")))
        return beside;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ruffle/");
}

RufflePage::RufflePage(QWidget* viewParent) : view_(new vln::web::WebView(viewParent))
{
    view_->setAttribute(Qt::WA_DontShowOnScreen, viewParent == nullptr);
    // Black, as the host page is, where nothing has been drawn yet: before the page's first
    // paint and in the area a hand-over's resize opens until the next frame.
    view_->SetBackgroundColour(Qt::black);
    const QString folder = RuffleFolder();
    view_->SetLocalHandler([this, folder](const QUrl& url) {
        vln::web::LocalReply r;
        const QString path = url.path();
        if (path == QLatin1String("/host.html")) {
            r.data = RuffleHostPage();
            r.mimeType = "text/html";
            r.found = !r.data.isEmpty();
        } else if (path == QLatin1String("/movie.swf")) {
            r.data = movie_;
            r.mimeType = "application/x-shockwave-flash";
            r.found = true;
            if (!warming_ && onMovieFetched)
                onMovieFetched();
        } else if (path == QLatin1String("/call")) {
            const QString request = QUrl::fromPercentEncoding(url.query(QUrl::FullyEncoded).toUtf8());
            // The call may end the page and free this page: keep what is needed on the stack.
            const auto handler = onFlashCall;
            const QString answer = handler ? handler(request) : QString();
            r.data = answer.toUtf8();
            r.mimeType = "text/plain; charset=utf-8";
            r.found = true;
        } else if (path.startsWith(QLatin1String("/ruffle/"))) {
            // Only plain file names of the Ruffle folder.
            const QString name = path.mid(8);
            if (!name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.')) {
                QFile f(folder + name);
                if (f.open(QIODevice::ReadOnly)) {
                    r.data = f.readAll();
                    r.mimeType = MimeOf(name);
                    r.found = true;
                }
            }
        }
        return r;
    });
    view_->Publish(QStringLiteral("vlnFlash"), this);
    view_->Navigate(view_->LocalBase().resolved(QUrl(QStringLiteral("host.html"))));
}

RufflePage::~RufflePage()
{
    // The view belongs to its widget parent when it has one.
    if (view_ && !view_->parent())
        delete view_;
}

void RufflePage::WarmUp()
{
    if (warm_ || warming_)
        return;
    warming_ = true;
    ++generation_;
    LoadBytes(BlankMovie(generation_), QStringLiteral("{\"allowScriptAccess\": true}"));
}

void RufflePage::Load(const SwfMovie& movie, bool loop, const QString& optionsJson)
{
    warming_ = false;
    ++generation_;
    if (movie.Header().actionScript3) {
        LoadBytes(movie.Bytes(), optionsJson);
        return;
    }
    SwfActions stop;
    stop.Op(kActionStop);
    LoadBytes(movie.WithActions(BridgeActions(generation_), loop ? nullptr : &stop), optionsJson);
}

void RufflePage::LoadBytes(const QByteArray& movie, const QString& optionsJson)
{
    movie_ = movie;
    pendingOptions_ = optionsJson;
    pending_ = true;
    movieReady_ = false;
    readyPageSize_ = QSize();
    if (pageReady_)
        StartPending();
}

void RufflePage::StartPending()
{
    if (!pending_)
        return;
    pending_ = false;
    view_->RunScript(QStringLiteral("vlnLoad(%1, %2, %3)")
                         .arg(pendingOptions_.isEmpty() ? QStringLiteral("{}") : pendingOptions_,
                              startPaused_ ? QStringLiteral("true") : QStringLiteral("false"))
                         .arg(generation_));
}

void RufflePage::Pause(bool paused)
{
    // A load that waits for the page takes the latest wish with it.
    startPaused_ = paused;
    if (!pageReady_)
        return;
    view_->RunScript(QStringLiteral("vlnPause(%1)").arg(paused ? QStringLiteral("true") : QStringLiteral("false")));
}

void RufflePage::CallMovie(const QString& name, const QStringList& args, std::function<void(const QVariant&)> done)
{
    const QString call = QStringLiteral("vlnCall(%1, %2)")
                             .arg(QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                                  QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact)));
    view_->RunScript(call, std::move(done));
}

bool RufflePage::FirstFrameAtSize(const QSize& size) const
{
    // The surface's size is whole device pixels: within one of the page's.
    return movieReady_ && readyPageSize_ == size && readyStageSize_.width() > size.width() - 1 &&
           readyStageSize_.height() > size.height() - 1;
}

void RufflePage::TakeStagePicture(std::function<void(const QImage&, QSize)> done)
{
    pictureDone_ = std::move(done);
    view_->RunScript(QStringLiteral("vlnCapture(%1)").arg(generation_));
}

void RufflePage::stagePicture(double generation, double width, double height, const QString& dataUrl)
{
    if (int(generation) != generation_ || !pictureDone_)
        return;
    const QLatin1String prefix("data:image/png;base64,");
    QImage picture;
    if (dataUrl.startsWith(prefix))
        picture = QImage::fromData(QByteArray::fromBase64(QStringView(dataUrl).mid(prefix.size()).toLatin1()), "PNG");
    // The handler may ask again, which sets the next one.
    const auto done = std::exchange(pictureDone_, {});
    done(picture.isNull() ? picture : picture.convertToFormat(QImage::Format_RGB32), QSize(int(width), int(height)));
}

void RufflePage::pageReady()
{
    pageReady_ = true;
    StartPending();
}

void RufflePage::movieReady(double generation, double width, double height, double frames, double pageWidth,
                            double pageHeight, double stageWidth, double stageHeight)
{
    // Negative: a movie without the page's actions, which cannot say which load it is.
    if (generation >= 0 && int(generation) != generation_)
        return;
    movieReady_ = true;
    readyPageSize_ = QSize(int(pageWidth), int(pageHeight));
    readyStageSize_ = QSizeF(stageWidth, stageHeight);
    if (warming_) {
        // Compiled, but Ruffle goes on setting up after the first frame: warm once that is done.
        view_->RunScript(QStringLiteral("vlnSettle(%1)").arg(generation_));
        return;
    }
    warm_ = true;
    if (onMovieReady)
        onMovieReady(width, height, frames);
}

void RufflePage::fsCommand(const QString& command, const QString& args)
{
    if (onFSCommand)
        onFSCommand(command, args);
}

void RufflePage::pageSettled(double generation)
{
    if (!warming_ || int(generation) != generation_)
        return;
    warming_ = false;
    warm_ = true;
}

void RufflePage::loadFailed(double generation, const QString& message)
{
    // A late report of a load that another has replaced is not this movie's.
    if (int(generation) != generation_)
        return;
    failed_ = true;
    if (std::exchange(warming_, false))
        return;
    if (onLoadFailed)
        onLoadFailed(message);
}

}  // namespace vln::flash
