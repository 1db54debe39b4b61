#include "platform/flash/ShockwaveFlash.h"

#include "platform/flash/RufflePage.h"
#include "platform/swf/SwfFile.h"
#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

#include <utility>

namespace vln::flash {

namespace {

// How long after the movie's first frame: its first frames draw before Ruffle compiles again.
constexpr int kWarmReplacementAfterFirstFrameMs = 1000;
// The first frame is read back from the page once the player has drawn it (the page answers
// after its next animation frame), and again while the stage is still the blank a new player
// clears it to or has not taken the control's size yet. An ask the page leaves unanswered is
// asked again after a while.
constexpr int kFirstFramePictureTries = 40;
constexpr int kFirstFramePictureAnswerMs = 250;
// The view's picture is read every few milliseconds, for this long at most after the first frame.
constexpr int kFirstFrameGrabEveryMs = 8;
constexpr int kFirstFrameGrabForMs = 150;

struct WarmSlot {
    std::unique_ptr<RufflePage> page;
    bool keep = false;
    // Hand-overs so far: a control asks for the replacement only while its own is the latest.
    int takes = 0;
    QPointer<QTimer> latest;
    // A page still held when the program's statics go is left to the exiting process: its
    // widgets cannot be freed after the application object.
    ~WarmSlot() { (void)page.release(); }
};

WarmSlot& Warm()
{
    static WarmSlot slot;
    return slot;
}

void StartWarmPage()
{
    WarmSlot& w = Warm();
    if (w.latest)
        w.latest->stop();
    if (!w.keep || w.page)
        return;
    w.page = std::make_unique<RufflePage>(nullptr);
    w.page->View()->resize(64, 64);
    // Shown (though never on screen): a hidden page does not run its animation frames.
    w.page->View()->show();
    w.page->WarmUp();
}

// Every point of a grid shows the page's black or the white of a new player's stage.
bool IsBlank(const QImage& picture)
{
    const QRgb first = picture.pixel(0, 0);
    if (first != qRgb(0, 0, 0) && first != qRgb(255, 255, 255))
        return false;
    constexpr int kSteps = 4;
    for (int y = 0; y <= kSteps; ++y) {
        for (int x = 0; x <= kSteps; ++x) {
            if (picture.pixel(x * (picture.width() - 1) / kSteps, y * (picture.height() - 1) / kSteps) != first)
                return false;
        }
    }
    return true;
}

}  // namespace

void TShockwaveFlash::KeepWarmPage(bool keep)
{
    WarmSlot& w = Warm();
    w.keep = keep;
    if (keep) {
        static const bool freedAtQuit = [] {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
                Warm().keep = false;
                Warm().page.reset();
            });
            return true;
        }();
        (void)freedAtQuit;
        StartWarmPage();
    } else {
        w.page.reset();
    }
}

void TShockwaveFlash::FreeWebPages()
{
    KeepWarmPage(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TShockwaveFlash::WarmPageReady()
{
    return Warm().page && Warm().page->IsWarm() && !Warm().page->HasFailed();
}

bool TShockwaveFlash::HasWarmPage()
{
    return Warm().page != nullptr;
}

TShockwaveFlash::TShockwaveFlash(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    WarmSlot& w = Warm();
    // A page still warming up is taken too: it is further on than a new one would be.
    if (w.page && !w.page->HasFailed()) {
        AttachPage(std::move(w.page));
        // The next control finds a warm page again. Compiling Ruffle takes the processor for
        // seconds: the replacement starts once this movie has shown its first frame (or has
        // failed, or this control is gone), and after a bounded wait at the latest.
        warmTake_ = ++w.takes;
        if (!w.latest) {
            w.latest = new QTimer(QCoreApplication::instance());
            w.latest->setSingleShot(true);
            QObject::connect(w.latest, &QTimer::timeout, [] { StartWarmPage(); });
        }
        w.latest->start(kWarmReplacementLatestMs);
    } else {
        AttachPage(std::make_unique<RufflePage>(nullptr));
    }
}

void TShockwaveFlash::ReleaseWarmReplacement(int delayMs)
{
    const int take = std::exchange(warmTake_, 0);
    if (take == 0 || take != Warm().takes || !QCoreApplication::instance())
        return;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [take] {
        // Not when another control has taken a page since.
        if (take == Warm().takes)
            StartWarmPage();
    });
}

TShockwaveFlash::~TShockwaveFlash()
{
    ReleaseWarmReplacement(0);
    if (page_) {
        page_->onFSCommand = nullptr;
        page_->onFlashCall = nullptr;
        page_->onMovieReady = nullptr;
        page_->onLoadFailed = nullptr;
        page_->onMovieFetched = nullptr;
    }
}

void TShockwaveFlash::AttachPage(std::unique_ptr<RufflePage> page)
{
    page_ = std::move(page);
    // Until the control comes on screen its page runs in a window of its own, shown but never on
    // screen: a page inside a window that is not shown yet neither takes its size nor draws, and
    // the movie's first frame must be drawn by then (the page's transition starts from it).
    vln::web::WebView* view = page_->View();
    if (view->parentWidget() != nullptr)
        view->setParent(nullptr);
    view->setAttribute(Qt::WA_DontShowOnScreen, true);
    if (width() > 0 && height() > 0)
        view->resize(size());
    view->show();
    if (isVisible())
        Dock();
    // A command may end the page and free this control: it runs after the channel's call has
    // returned, and not at all once the control is gone.
    page_->onFSCommand = [this](const QString& command, const QString& args) {
        QTimer::singleShot(0, this, [this, command, args] {
            if (auto handler = OnFSCommand)
                handler(*this, command, args);
        });
    };
    page_->onFlashCall = [this](const QString& request) {
        if (AllowScriptAccess.compare(QLatin1String("never"), Qt::CaseInsensitive) == 0)
            return QString();
        auto handler = OnFlashCall;
        return handler ? handler(*this, request) : QString();
    };
    page_->onMovieReady = [this](double width, double height, double frames) {
        rootWidth_ = width;
        rootHeight_ = height;
        totalFrames_ = frames;
        ready_ = true;
        const auto pending = std::exchange(pendingVariables_, {});
        for (const auto& [name, value] : pending)
            page_->CallMovie(QStringLiteral("__vlnSet"), {name, value});
        ReleaseWarmReplacement(kWarmReplacementAfterFirstFrameMs);
        emit movieReady();
        firstFrameWait_.start();
        TakeFirstFramePicture(kFirstFramePictureTries);
    };
    page_->onLoadFailed = [this](const QString& message) {
        error_ = message;
        ReleaseWarmReplacement(0);
        emit movieFailed(message);
        if (!std::exchange(pictureDone_, true))
            emit firstFrameDrawn();
    };
    page_->onMovieFetched = [this] { emit movieFetched(); };
}

QString TShockwaveFlash::OptionsJson() const
{
    static const char* const scales[] = {"showall", "noborder", "exactfit", "noscale"};
    static const char* const qualities[] = {"low", "high", "low", "high"};
    QJsonObject o;
    // The page's own callbacks need script access; the control itself refuses the movie's calls
    // when its AllowScriptAccess is "never".
    o.insert(QStringLiteral("allowScriptAccess"), true);
    const QString networking = AllowNetworking.toLower();
    o.insert(QStringLiteral("allowNetworking"),
             networking == QLatin1String("none") || networking == QLatin1String("internal") ? networking : QStringLiteral("all"));
    o.insert(QStringLiteral("quality"), QLatin1String(qualities[std::clamp(Quality, 0, 3)]));
    o.insert(QStringLiteral("scale"), QLatin1String(scales[std::clamp(ScaleMode, 0, 3)]));
    o.insert(QStringLiteral("forceScale"), true);
    o.insert(QStringLiteral("menu"), Menu);
    o.insert(QStringLiteral("contextMenu"), Menu ? QStringLiteral("on") : QStringLiteral("off"));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool TShockwaveFlash::SetMovie(const QString& path)
{
    // Without Ruffle's files the page would stay blank for ever: say so instead.
    const QString ruffle = RuffleFolder() + QStringLiteral("ruffle.js");
    if (!QFileInfo::exists(ruffle)) {
        error_ = QStringLiteral("the Flash player is missing: ") + ruffle;
        return false;
    }
    SwfMovie movie;
    if (!movie.LoadFile(path)) {
        error_ = movie.LastError();
        return false;
    }
    movie_ = path;
    version_ = movie.Header().version;
    ready_ = false;
    pictureDone_ = false;
    firstFrame_ = QImage();
    ++loadSerial_;
    rootWidth_ = rootHeight_ = totalFrames_ = 0;
    // The player takes its stage's size from the page as the movie starts.
    vln::web::WebView* view = page_->View();
    if (view->parentWidget() != this && !size().isEmpty())
        view->resize(size());
    page_->Pause(!playing_);
    page_->Load(movie, Loop, OptionsJson());
    return true;
}

void TShockwaveFlash::SetPlaying(bool playing)
{
    if (playing)
        Play();
    else
        Stop();
}

void TShockwaveFlash::Play()
{
    playing_ = true;
    page_->Pause(false);
    if (ready_)
        page_->CallMovie(QStringLiteral("__vlnPlay"), {});
}

void TShockwaveFlash::Stop()
{
    playing_ = false;
    if (ready_)
        page_->CallMovie(QStringLiteral("__vlnStop"), {});
    else
        page_->Pause(true);  // the movie stops at its first frame
}

void TShockwaveFlash::Rewind()
{
    if (ready_)
        page_->CallMovie(QStringLiteral("__vlnRewind"), {});
}

QVariant TShockwaveFlash::WaitForCall(const QString& name, const QStringList& args, int timeoutMs)
{
    if (!ready_)
        return {};
    QEventLoop loop;
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    QPointer<QEventLoop> guard(&loop);
    page_->CallMovie(name, args, [result, guard](const QVariant& v) {
        *result = {true, v};
        if (guard)
            guard->quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!result->first)
        loop.exec();
    return result->second;
}

double TShockwaveFlash::TGetPropertyNum(const QString& target, int property)
{
    if (!ready_)
        return 0;
    if (target.isEmpty() || target == QLatin1String("/") || target == QLatin1String("_root") ||
        target == QLatin1String("_level0")) {
        if (property == 8)
            return rootWidth_;
        if (property == 9)
            return rootHeight_;
        if (property == 5)
            return totalFrames_;
    }
    return WaitForCall(QStringLiteral("__vlnProp"), {target, QString::number(property)}, 2000).toDouble();
}

void TShockwaveFlash::SetVariable(const QString& name, const QString& value)
{
    if (!ready_) {
        pendingVariables_.append({name, value});
        return;
    }
    page_->CallMovie(QStringLiteral("__vlnSet"), {name, value});
}

QString TShockwaveFlash::GetVariable(const QString& name, int timeoutMs)
{
    const QVariant v = WaitForCall(QStringLiteral("__vlnGet"), {name}, timeoutMs);
    return v.isNull() ? QString() : v.toString();
}

QString TShockwaveFlash::CallFunction(const QString& request, int timeoutMs)
{
    // The request names the callback and its arguments; only string arguments are passed on.
    const QString name = request.section(QLatin1String("name=\""), 1).section(u'"', 0, 0);
    QStringList args;
    for (qsizetype at = request.indexOf(QLatin1String("<string>")); at >= 0;
         at = request.indexOf(QLatin1String("<string>"), at + 8)) {
        const qsizetype end = request.indexOf(QLatin1String("</string>"), at);
        if (end < 0)
            break;
        QString text = request.mid(at + 8, end - at - 8);
        text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        args << text;
    }
    if (name.isEmpty() || name.startsWith(QLatin1String("__vln")))
        return {};
    const QVariant v = WaitForCall(name, args, timeoutMs);
    if (v.isNull())
        return QStringLiteral("<undefined/>");
    QString text = v.toString();
    text.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
    return QStringLiteral("<string>") + text + QStringLiteral("</string>");
}

QImage TShockwaveFlash::Grab()
{
    // Until the movie has run its first frame the page has nothing of it to show: the control is
    // black then, as the page around the movie is.
    if (!ready_ && width() > 0 && height() > 0) {
        QImage blank(size(), QImage::Format_RGB32);
        blank.fill(Qt::black);
        return blank;
    }
    return page_->View()->Grab();
}

void TShockwaveFlash::Dock()
{
    vln::web::WebView* view = page_->View();
    if (view->parentWidget() == this)
        return;
    view->hide();
    view->setParent(this);
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    view->setGeometry(rect());
    view->show();
}

void TShockwaveFlash::TakeFirstFramePicture(int triesLeft, bool blankBefore)
{
    QPointer<TShockwaveFlash> self(this);
    const int load = loadSerial_;
    const int ask = ++pictureAsk_;
    // Only the answer to the latest ask of the current movie counts.
    auto current = [self, load, ask] {
        return self && load == self->loadSerial_ && ask == self->pictureAsk_ && !self->pictureDone_;
    };
    auto done = [self](const QImage& picture) {
        self->firstFrame_ = picture;
        self->pictureDone_ = true;
        emit self->firstFrameDrawn();
    };
    vln::web::WebView* view = page_->View();
    // On screen, the page shows the movie itself: no picture is needed.
    if (view->parentWidget() == this || view->width() < 1 || view->height() < 1) {
        done({});
        return;
    }
    // A control that is not shown gets its resize event only when it is: its size is set.
    if (view->size() != size() && !size().isEmpty())
        view->resize(size());
    const QSize wanted = view->size() * view->devicePixelRatio();
    if (page_->FirstFrameAtSize(view->size()) && firstFrameWait_.elapsed() < kFirstFrameGrabForMs) {
        // The view shows the page as its compositor last drew it, which has the movie's first
        // frame a frame or two after the player has drawn it: read at once, looked at again
        // until then. Only where the movie started at the view's size: a resize reaches the page
        // late, and a picture of the movie at another size can stay in the view for a while.
        const QImage picture = view->Grab();
        if (picture.size() == wanted && !IsBlank(picture))
            done(picture);
        else
            QTimer::singleShot(kFirstFrameGrabEveryMs, this, [=] {
                if (current())
                    self->TakeFirstFramePicture(triesLeft);
            });
        return;
    }
    // Otherwise, and where the view went on looking blank (the movie's own black or white, or a
    // late compositor), the player's own surface, read back once it has drawn at the view's size
    // (which its picture's size tells). A surface that a new player or a resize cleared is drawn
    // over at the next frame: blank twice running, it is the movie's own colour.
    auto again = [=](const QImage& picture, bool blank) {
        if (triesLeft > 1)
            self->TakeFirstFramePicture(triesLeft - 1, blank);
        else
            done(picture.size() == wanted ? picture : QImage());
    };
    page_->TakeStagePicture([=](const QImage& stage, QSize stageSize) {
        if (!current())
            return;
        if (stage.isNull()) {
            // Not read back: what the view shows, once the surface has the view's size.
            const QImage shown = stageSize == wanted ? self->page_->View()->Grab() : QImage();
            if (shown.size() != wanted || IsBlank(shown))
                again(shown, false);
            else
                done(shown);
        } else if (stage.size() != wanted || (IsBlank(stage) && !blankBefore)) {
            again(stage, IsBlank(stage) && stage.size() == wanted);
        } else {
            done(stage);
        }
    });
    QTimer::singleShot(kFirstFramePictureAnswerMs, this, [=] {
        if (current())
            again({}, false);
    });
}

bool TShockwaveFlash::FirstFrameDrawn() const
{
    return pictureDone_;
}

QImage TShockwaveFlash::FirstFramePicture() const
{
    if (firstFrame_.isNull() || firstFrame_.size() == size() || width() < 1 || height() < 1)
        return firstFrame_;
    return firstFrame_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TShockwaveFlash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Dock();
}

void TShockwaveFlash::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    vln::web::WebView* view = page_->View();
    if (view->parentWidget() == this)
        view->setGeometry(QRect(QPoint(0, 0), event->size()));
    else
        view->resize(event->size());
}

}  // namespace vln::flash
