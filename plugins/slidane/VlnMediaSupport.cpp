#include "plugins/slidane/VlnMediaSupport.h"

#include "core/controls/items/PictureFitting.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/machine/TickCount.h"
#include "platform/files/RegularFile.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/imaging/Jpeg.h"
#include "platform/imaging/Resampler.h"
#include "platform/media/GraphVideoWindow.h"
#include "platform/media/MediaEngine.h"
#include "platform/web/WebView.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/EntityConversion.h"
#include "text/FastXMLParser.h"

#include <QFileInfo>
#include <QPainter>
#include <QVBoxLayout>

#include <mutex>

namespace slidane {
namespace {

// A picture stretched over the whole control.
class TSlidePictureControl : public QWidget {
public:
    TSlidePictureControl(QWidget* parent, QImage picture) : QWidget(parent), picture_(std::move(picture))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (picture_.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(rect(), picture_);
    }

private:
    QImage picture_;
};

// A video (or animated picture) through the media engine, its pictures filling the control.
class TSlideVideoControl : public QWidget {
public:
    explicit TSlideVideoControl(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
    }
    ~TSlideVideoControl() override { engine_.Close(); }
    bool Open(const QString& file)
    {
        platform::AddStandardDirectShowFilters(engine_);
        if (!engine_.Open(file))
            return false;
        layout()->addWidget(engine_.VideoWidget(this));
        engine_.OnEnd = [this] {
            if (onEnd_)
                onEnd_();
        };
        return true;
    }
    platform::MediaEngine& Engine() { return engine_; }
    void SetEndHandler(std::function<void()> handler) { onEnd_ = std::move(handler); }

private:
    platform::MediaEngine engine_;
    std::function<void()> onEnd_;
};

struct TSlideHostState {
    std::mutex lock;
    std::int32_t handle = 0;
    VlnCommandCallbackA callback = nullptr;
    QString pendingAnswer;
    VlnPreviewMediaCallback preview = nullptr;
};

TSlideHostState& SlideHost()
{
    static TSlideHostState state;
    return state;
}

TPlayerSettings& MutableSlideSettings()
{
    static TPlayerSettings settings;
    return settings;
}

std::once_flag gSlideSettingsRead;

// A text as the host receives it: UTF-8, at most 255 bytes, whole characters.
QByteArray SlideHostText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= 255)
        return bytes;
    qsizetype n = 255;
    while (n > 0 && (std::uint8_t(bytes[n]) & 0xC0) == 0x80)
        --n;
    return bytes.left(n);
}

void SlideCallHost(const char* command, const QString& value)
{
    std::int32_t handle;
    VlnCommandCallbackA callback;
    {
        std::lock_guard l(SlideHost().lock);
        handle = SlideHost().handle;
        callback = SlideHost().callback;
    }
    if (callback)
        callback(handle, command, SlideHostText(value).constData());
}

QString SlideAsk(const char* command, const QString& request)
{
    {
        std::lock_guard l(SlideHost().lock);
        if (!SlideHost().callback)
            return request;
        SlideHost().pendingAnswer.clear();
    }
    try {
        SlideCallHost(command, QLatin1String(kHostAnswerName) + u'=' + request);
    } catch (...) {
    }
    std::lock_guard l(SlideHost().lock);
    return SlideHost().pendingAnswer;
}

QString SlideEncodeEntities(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QString SlideDecodeEntities(const QString& text)
{
    QString decoded = DecodeHtmlEntities(text);
    return decoded;
}

QWidget* SlideFlashControl(const QString& name, QWidget* parent)
{
    auto* flash = new vln::flash::TShockwaveFlash(parent);
    flash->setGeometry(parent ? parent->rect() : QRect());
    flash->Menu = false;
    flash->Loop = false;
    flash->ScaleMode = 2;
    flash->Quality = PlayerSettings().FlashQuality;
    flash->AllowScriptAccess = QStringLiteral("always");
    // The movie player stands in for a current Flash version: local files may be read and the
    // movie may use the network, as signage movies that load their data expect.
    flash->DisableLocalSecurity = true;
    flash->AllowNetworking = QStringLiteral("all");
    flash->SetPlaying(false);
    auto setter = [flash](const QString& n, const QString& v) { flash->SetVariable(n, v); };
    flash->OnFSCommand = [setter](vln::flash::TShockwaveFlash&, const QString& command, const QString& args) {
        FlashFSCommand(setter, command, args);
    };
    flash->OnFlashCall = [setter](vln::flash::TShockwaveFlash&, const QString& request) {
        return FlashCall(setter, request);
    };
    if (!flash->SetMovie(name)) {
        delete flash;
        return nullptr;
    }
    flash->Rewind();
    flash->Stop();
    return flash;
}

}  // namespace

int MediaKindFromExtension(const QString& stored)
{
    const QString name = platform::KindNameOf(stored);
    if (name.compare(QLatin1String("<Blank>"), Qt::CaseInsensitive) == 0)
        return kSlideMediaBlank;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.indexOf(u'/', dot) >= 0 || name.indexOf(u'\\', dot) >= 0)
        return kSlideMediaNone;
    const QString ext = name.mid(dot).toLower();
    if (ext == QLatin1String(".swf"))
        return kSlideMediaFlash;
    static const char* const videos[] = {".mpg", ".mpeg", ".m2v", ".mpa", ".avi", ".divx",
                                         ".asx", ".wma", ".wmv", ".asf", ".gif"};
    for (const char* v : videos)
        if (ext == QLatin1String(v))
            return kSlideMediaVideo;
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".bmp") || ext == QLatin1String(".png"))
        return kSlideMediaPicture;
    if (ext == QLatin1String(".htm") || ext == QLatin1String(".html") || ext == QLatin1String(".xml"))
        return kSlideMediaWeb;
    return kSlideMediaNone;
}

QWidget* CreatePictureControl(QWidget* parent, const QImage& picture)
{
    auto* control = new TSlidePictureControl(parent, picture);
    control->setGeometry(parent ? parent->rect() : QRect());
    return control;
}

QWidget* CreateMediaControl(const QString& fileName, QWidget* parent, std::int32_t handle)
{
    try {
        QString name = fileName;
        if (name.contains(QLatin1String("<Blank>")))
            name = QStringLiteral("<Blank>");
        const bool blank = name == QLatin1String("<Blank>");
        // An address is its server's to answer, for the kinds that open one; a file must be there.
        const bool address = platform::IsAddressName(name);
        if (!blank && !address && !platform::IsRegularFile(name))
            return nullptr;
        const QSize size = parent ? parent->size() : QSize();
        const int kind = MediaKindFromExtension(name);
        // A picture and a movie are read from disk.
        if (address && kind != kSlideMediaVideo && kind != kSlideMediaWeb)
            return nullptr;
        switch (kind) {
        case kSlideMediaPicture: {
            QImage picture = platform::LoadPicture(name);
            if (picture.isNull())
                return nullptr;
            if (!size.isEmpty()) {
                const int mode = PlayerSettings().fastresize;
                picture = mode == 2 ? ResamplePicture(picture, size.width(), size.height())
                                    : StretchPicture(picture, size.width(), size.height(), mode == 1);
            }
            return CreatePictureControl(parent, picture);
        }
        case kSlideMediaVideo: {
            auto* video = new TSlideVideoControl(parent);
            video->setObjectName(QStringLiteral("vw%1").arg(platform::TickCount()));
            video->setGeometry(parent ? parent->rect() : QRect());
            if (!video->Open(name)) {
                delete video;
                return nullptr;
            }
            return video;
        }
        case kSlideMediaFlash:
            return SlideFlashControl(name, parent);
        case kSlideMediaWeb: {
            auto* web = new vln::web::WebView(parent);
            web->setGeometry(parent ? parent->rect() : QRect());
            web->NavigateFileOrAddress(name);
            return web;
        }
        case kSlideMediaBlank: {
            QImage black(1, 1, QImage::Format_RGB32);
            black.fill(Qt::black);
            return CreatePictureControl(parent, black);
        }
        default:
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

void PlayMediaControl(QWidget* control)
{
    try {
        if (auto* flash = dynamic_cast<vln::flash::TShockwaveFlash*>(control))
            flash->Play();
        else if (auto* video = dynamic_cast<TSlideVideoControl*>(control)) {
            if (!video->Engine().IsPlaying())
                video->Engine().Play();
        }
    } catch (...) {
    }
}

void StopMediaControl(QWidget* control)
{
    try {
        if (auto* flash = dynamic_cast<vln::flash::TShockwaveFlash*>(control))
            flash->Stop();
        else if (auto* video = dynamic_cast<TSlideVideoControl*>(control)) {
            // Paused, not closed: the last picture stays on screen for the transition.
            video->SetEndHandler({});
            video->Engine().Pause();
        }
    } catch (...) {
    }
}

void FreeMediaControl(QWidget* control)
{
    if (!control)
        return;
    StopMediaControl(control);
    try {
        delete control;
    } catch (...) {
    }
}

bool SetMediaEndHandler(QWidget* control, std::function<void()> handler)
{
    auto* video = dynamic_cast<TSlideVideoControl*>(control);
    if (!video)
        return false;
    video->SetEndHandler(std::move(handler));
    return true;
}

int MediaControlKind(const QWidget* control)
{
    if (dynamic_cast<const TSlidePictureControl*>(control))
        return kSlideMediaPicture;
    if (dynamic_cast<const TSlideVideoControl*>(control))
        return kSlideMediaVideo;
    if (dynamic_cast<const vln::flash::TShockwaveFlash*>(control))
        return kSlideMediaFlash;
    if (dynamic_cast<const vln::web::WebView*>(control))
        return kSlideMediaWeb;
    return kSlideMediaNone;
}

QImage MediaControlPicture(const QWidget* control)
{
    const auto* picture = dynamic_cast<const TSlidePictureControl*>(control);
    return picture ? picture->Picture() : QImage();
}

QImage StretchPicture(const QImage& picture, int width, int height, bool halftone)
{
    if (picture.size() == QSize(width, height))
        return picture;
    const QImage fitted = NoResamplePicture(picture, width, height, nullptr, halftone);
    return fitted.isNull() ? picture : fitted;
}

QImage ResamplePicture(const QImage& picture, int width, int height)
{
    try {
        const QImage out = platform::Resample(picture.convertToFormat(QImage::Format_RGB888), width, height,
                                              platform::ResampleFilter::BSpline);
        return out.isNull() ? picture : out;
    } catch (...) {
        return picture;
    }
}

void SetHostCallback(std::int32_t handle, VlnCommandCallbackA callback)
{
    std::lock_guard l(SlideHost().lock);
    SlideHost().handle = handle;
    SlideHost().callback = callback;
}

QString AskHost(const QString& request)
{
    return SlideAsk("GET", request);
}

QString CallHost(const QString& request)
{
    return SlideAsk("CALL", request);
}

bool StoreHostAnswer(const QString& name, const QString& value)
{
    if (name != QLatin1String(kHostAnswerName))
        return false;
    std::lock_guard l(SlideHost().lock);
    SlideHost().pendingAnswer = QString::fromUtf8(SlideHostText(value));
    return true;
}

void FlashFSCommand(const TFlashVariableSetter& setVariable, const QString& command, const QString& arguments)
{
    {
        std::lock_guard l(SlideHost().lock);
        if (!SlideHost().callback)
            return;
    }
    const QString upper = command.toUpper();
    if (upper != QLatin1String("GET") && upper != QLatin1String("CALL")) {
        SlideCallHost(SlideHostText(upper).constData(), arguments);
        return;
    }
    const qsizetype eq = arguments.indexOf(u'=');
    const QString name = eq < 0 ? arguments : arguments.left(eq);
    const QString request = eq < 0 ? QString() : arguments.mid(eq + 1);
    const QString answer = upper == QLatin1String("GET") ? AskHost(request) : CallHost(request);
    if (setVariable)
        setVariable(name, answer);
}

QString FlashCall(const TFlashVariableSetter& setVariable, const QString& request)
{
    tXMLParser xml(false);
    if (!xml.LoadFromString(QStringLiteral("<?xml version=\"1.0\" ?>") + request))
        return {};
    const QString name = SlideDecodeEntities(xml.GetValue(QStringLiteral("invoke[name]"))).toUpper();
    QStringList args;
    for (int n = 0;; ++n) {
        const QString path = QStringLiteral("invoke.arguments.string{%1}").arg(n);
        if (!xml.NodeExists(path))
            break;
        args << SlideDecodeEntities(xml.GetValue(path));
    }
    if (name == QLatin1String("GET") || name == QLatin1String("CALL")) {
        const QString asked = SlideDecodeEntities(xml.GetValue(QStringLiteral("invoke.arguments.string"))).left(255);
        return QStringLiteral("<string>") + SlideEncodeEntities(AskHost(asked)) + QStringLiteral("</string>");
    }
    FlashFSCommand(setVariable, name, args.join(u' '));
    return {};
}

void SetPreviewFunction(VlnPreviewMediaCallback function)
{
    std::lock_guard l(SlideHost().lock);
    SlideHost().preview = function;
}

QString ResolvePreviewMedia(const QString& name)
{
    VlnPreviewMediaCallback preview;
    {
        std::lock_guard l(SlideHost().lock);
        preview = SlideHost().preview;
    }
    if (!preview)
        return {};
    char buffer[1024] = {};
    try {
        if (!preview(name.toUtf8().constData(), buffer, 1023))
            return {};
    } catch (...) {
        return {};
    }
    buffer[1023] = '\0';
    const QString path = QString::fromUtf8(buffer);
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString PlayerFolder()
{
    const QString folder = GetPlayerFolder();
    return folder.isEmpty() ? platform::ExeFolder() : platform::IncludeTrailingSlash(platform::NativePath(folder));
}

void ReadPlayerSettings()
{
    const platform::IniFile ini(PlayerFolder() + QStringLiteral("vorlane.ini"));
    TPlayerSettings s;
    s.HighQualityTransitions = ini.ReadBool(QStringLiteral("settings"), QStringLiteral("HighQualityTransitions"), false);
    s.FlashQuality = ini.ReadInteger(QStringLiteral("settings"), QStringLiteral("FlashQuality"), 1);
    const int resize = ini.ReadInteger(QStringLiteral("settings"), QStringLiteral("fastresize"), 1);
    s.fastresize = resize == 0 || resize == 2 ? resize : 1;
    MutableSlideSettings() = s;
}

const TPlayerSettings& PlayerSettings()
{
    std::call_once(gSlideSettingsRead, [] { ReadPlayerSettings(); });
    return MutableSlideSettings();
}

}  // namespace slidane
