#include "player/app/startup/SplashScreen.h"

#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "player/AppSettings.h"
#include "player/app/startup/SplashPlacement.h"

#include "platform/files/Paths.h"
#include "platform/files/SaveFile.h"
#include "platform/gui/DisplayAwake.h"
#include "platform/gui/Stacking.h"
#include "platform/gui/WindowOpacity.h"
#include "platform/settings/Registry.h"
#include "platform/media/SoundPlayer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kImageWidth = 600;
constexpr int kImageHeight = 354;

}  // namespace

// The splash's own steps (sound, busy bar, fades) stay with the splash; the rest is the caller's.
class TfrmSplash::FormSteps : public tSplashSteps {
public:
    FormSteps(TfrmSplash& form, tSplashSteps& outer) : form(form), outer(outer) {}

    void StartSoundAndBusy() override { form.StartSound(); }
    void SetAlpha(int alpha) override { form.SetAlpha(alpha); }
    void StopBusy() override { form.StopBusy(); }

    void CreateSettingsAndLog() override { outer.CreateSettingsAndLog(); }
    bool ApplyTriggerMode() override { return outer.ApplyTriggerMode(); }
    bool HasDatabaseSession() override { return outer.HasDatabaseSession(); }
    QString DatabaseServer() override { return outer.DatabaseServer(); }
    void RestartDatabaseService() override { outer.RestartDatabaseService(); }
    bool ShowEngineerScreen() override { return outer.ShowEngineerScreen(); }
    void SaveSettings() override { outer.SaveSettings(); }
    void SetStartupError(const QString& text) override { outer.SetStartupError(text); }
    void Sleep(int ms) override { outer.Sleep(ms); }
    void Log(int code, const QString& text) override { outer.Log(code, text); }
    void LogInfo(int code, const QString& text) override { outer.LogInfo(code, text); }
    bool LocalSyncEnabled() override { return outer.LocalSyncEnabled(); }
    bool LocalSyncMaster() override { return outer.LocalSyncMaster(); }
    int StartHelpers() override { return outer.StartHelpers(); }
    void StartRssCache() override { outer.StartRssCache(); }
    bool ClaimInstance() override { return outer.ClaimInstance(); }
    void SetPreviewMode() override { outer.SetPreviewMode(); }

private:
    TfrmSplash& form;
    tSplashSteps& outer;
};

TfrmSplash::TfrmSplash(tSplashSteps& steps, bool silent, bool safeMode, QWidget* parent, TickSource ticks)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_silent(silent)
{
    if (!ticks) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        ticks = [clock] { return clock->elapsed(); };
    }
    PlaySound = [](const QString& path) { platform::PlaySoundFile(path); };
    m_ticks = ticks;

    setObjectName(QStringLiteral("frmSplash"));
    // It leaves over the first page, fading out once that has drawn.
    platform::SetStackLayer(this, platform::tStackLayer::PageControls);
    setWindowModality(Qt::ApplicationModal);
    // The picture covers the whole window: nothing is erased behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Nobody points at a starting player: no pointer over the splash, whatever the pages do later.
    setCursor(Qt::BlankCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    imgSplash = new QLabel(this);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));

    pbText = new tCallbackPaintPanel(this);
    pbText->setObjectName(QStringLiteral("pbText"));
    pbText->setGeometry(14, 116, 570, 187);
    pbText->setFont(QFont(QStringLiteral("Arial"), 12));
    pbText->SetPaintCallback([this](QPainter& canvas, int w, int h) { pbTextPaint(canvas, w, h); });

    lblCopy = new QLabel(this);
    lblCopy->setObjectName(QStringLiteral("lblCopy"));
    lblCopy->setGeometry(10, 331, kImageWidth - 20, 20);
    lblCopy->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblCopy->setFont(QFont(QStringLiteral("Arial"), 12));
    lblCopy->setStyleSheet(QStringLiteral("color: grey; background: transparent;"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(14, 309, 570, 8);
    busyBox = new TWindowsWaitingGradient(Panel1);
    busyBox->setObjectName(QStringLiteral("busyBox"));
    busyBox->setGeometry(0, 0, 570, 8);
    busyBox->SetStartColor(platform::clBlack);
    busyBox->SetEndColor(platform::clRed);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(40);
    connect(Timer1, &QTimer::timeout, this, &TfrmSplash::Timer1Timer);

    // Starts almost transparent: the fade-in brings it up.
    SetAlpha(1);
    FormCreate();
    // The settings file read while placing the splash may have asked for a silent start.
    m_formSteps = std::make_unique<FormSteps>(*this, steps);
    m_machine = std::make_unique<tSplashMachine>(*m_formSteps, std::move(ticks), m_silent, safeMode);
}

TfrmSplash::~TfrmSplash()
{
    Timer1->stop();
    if (m_listenerHandedOut) {
        if (tAppSettings* settings = AppSettings())
            settings->LogCallback = nullptr;
    }
}

void TfrmSplash::FormCreate()
{
    m_image = SplashImage();
    imgSplash->setPixmap(QPixmap::fromImage(m_image));
    imgSplash->setGeometry(0, 0, m_image.width(), m_image.height());
    setWindowTitle(QStringLiteral("Vorlane Starting Up..."));
    m_folder = platform::ExeFolder();
    lblCopy->setText(CopyNotice(QDate::currentDate().year()));

    setFixedSize(m_image.size());
    const int monitor = SplashMonitor();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (monitor >= 0 && monitor < screens.size()) {
        move(SplashTopLeft(screens.at(monitor)->geometry(), m_image.size()));
    } else {
        // A monitor that does not exist leaves the splash where it is. The settings come later
        // in an unattended start: the line waits for their log.
        tAppSettings::KeepStartupLine(0, QStringLiteral("Monitor ") + QString::number(monitor) + QStringLiteral(" does not exist"));
    }
    // Silent start: a splash of no size, whatever happened to its placement.
    m_silent = m_silent || IsSilentStart();
    if (m_silent)
        setFixedSize(0, 0);
}

tSplashMachine::Result TfrmSplash::RunModal()
{
    if (m_result != tSplashMachine::Result::Running)
        return m_result;
    QEventLoop loop;
    m_loop = &loop;
    if (!m_silent)
        show();
    Timer1->start();
    loop.exec();
    m_loop = nullptr;
    if (!(m_keepAfterStart && m_result == tSplashMachine::Result::Ok))
        hide();
    return m_result;
}

void TfrmSplash::KeepAfterStart()
{
    m_keepAfterStart = true;
    m_machine->SetFadeOutLater(!m_silent);
}

void TfrmSplash::LeaveOverFirstFrame(const std::function<bool(QWidget*)>& isPage, int limitMs, std::function<void()> gone)
{
    m_gone = std::move(gone);
    if (!isVisible()) {
        if (m_gone)
            m_gone();
        return;
    }
    m_isPage = isPage;
    qApp->installEventFilter(this);
    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setInterval(40);
    connect(m_leaveTimer, &QTimer::timeout, this, &TfrmSplash::FadeOut);
    // A first page that never draws (a start that ends out of order, say) does not keep the splash.
    QTimer::singleShot(limitMs, this, [this] {
        if (m_fadeOutStart < 0)
            FadeOut();
    });
}

bool TfrmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_fadeOutStart < 0 && watched->isWidgetType()) {
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window != this && window->isVisible() && m_isPage && m_isPage(window)) {
            // The frame is drawn and handed to the display once this paint has run; the splash
            // goes after it, so that the display never shows what lies behind both.
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, &TfrmSplash::FadeOut);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSplash::FadeOut()
{
    if (m_fadeOutStart < 0) {
        qApp->removeEventFilter(this);
        m_fadeOutStart = m_ticks();
        m_leaveTimer->start();
    }
    const qint64 elapsed = m_ticks() - m_fadeOutStart;
    SetAlpha(tSplashMachine::FadeOutAlpha(elapsed));
    if (elapsed < tSplashMachine::kFadeMs)
        return;
    m_leaveTimer->stop();
    StopBusy();
    hide();
    if (m_gone) {
        auto gone = std::move(m_gone);
        m_gone = nullptr;
        gone();
    }
}

void TfrmSplash::Timer1Timer()
{
    Timer1->stop();
    // A start (or a restart after a fault) can take many seconds before the first page's timer
    // keeps the display on: the screen is woken and kept on from the splash's first tick, also
    // when the splash is not shown.
    platform::KeepDisplayAwake();
    bool again = false;
    try {
        again = m_machine->Tick();
        // A step may run a modal window of its own, in which the splash can be closed.
        if (m_result != tSplashMachine::Result::Running)
            return;
        if (!again)
            m_result = m_machine->GetResult();
    } catch (...) {
        // A step that throws would otherwise leave the splash waiting for ever: start-up failed.
        m_result = tSplashMachine::Result::Cancel;
        again = false;
    }
    if (again)
        Timer1->start();
    else
        Finish();
}

void TfrmSplash::Finish()
{
    if (m_result == tSplashMachine::Result::Running)
        m_result = tSplashMachine::Result::Terminate;
    Timer1->stop();
    if (m_loop)
        m_loop->quit();
}

void TfrmSplash::closeEvent(QCloseEvent* event)
{
    // Closing before the sequence has finished ends the program.
    event->accept();
    Finish();
}

void TfrmSplash::AddStatus(int code, const QString& text)
{
    if (code == 308 || code == 758)
        return;
    lbStatus.append(text);
    pbText->update();
}

std::function<void(int, const QString&)> TfrmSplash::StatusListener()
{
    m_listenerHandedOut = true;
    QPointer<TfrmSplash> self(this);
    return [self](int code, const QString& text) {
        if (self)
            self->AddStatus(code, text);
    };
}

void TfrmSplash::pbTextPaint(QPainter& canvas, int width, int height)
{
    if (m_textBuffer.size() != QSize(width, height))
        m_textBuffer = QImage(width, height, QImage::Format_RGB32);
    QPainter p(&m_textBuffer);
    p.drawImage(QPoint(0, 0), m_image, pbText->geometry());
    p.setFont(pbText->font());
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    const int lineHeight = QFontMetrics(pbText->font()).height();
    int y = height - lineHeight;
    for (qsizetype i = lbStatus.size() - 1; i >= 0 && y >= 0; --i) {
        p.drawText(QRect(4, y, width - 4, lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lbStatus.at(i));
        y -= lineHeight + 1;
    }
    p.end();
    canvas.drawImage(0, 0, m_textBuffer);
}

void TfrmSplash::StartBusy()
{
    busyBox->SetActive(true);
}

void TfrmSplash::StopBusy()
{
    busyBox->SetActive(false);
}

void TfrmSplash::SetAlpha(int alpha)
{
    m_alpha = qBound(0, alpha, 255);
    if (platform::WindowOpacitySupported())
        setWindowOpacity(m_alpha / 255.0);
}

void TfrmSplash::StartSound()
{
    SaveStartupSound(m_folder);
    StartBusy();
    const QString sound = m_folder + QStringLiteral("player.mp3");
    if (PlaySound && QFileInfo::exists(sound)) {
        try {
            PlaySound(sound);
        } catch (...) {
        }
    }
}

int TfrmSplash::SplashMonitor()
{
    return ::SplashMonitor(int(QGuiApplication::screens().size()));
}

void TfrmSplash::WritePlayerExePath()
{
    try {
        // The program as it sits in the program folder, where its settings and files are.
        const QString program = platform::ExeFolder() + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(QStringLiteral("software\\quenlow\\vorlane"), true))
            reg.WriteString(QStringLiteral("mainexe"), program);
    } catch (...) {
    }
}

void TfrmSplash::SaveStartupSound(const QString& folder)
{
    try {
        const QByteArray sound = StartupSound();
        const QString file = platform::IncludeTrailingSlash(folder) + QStringLiteral("player.mp3");
        QFile existing(file);
        const qint64 size = existing.open(QIODevice::ReadOnly) ? existing.size() : 0;
        existing.close();
        if (size == sound.size())
            return;
        // Whole or not at all: a sound cut short by a full disk is not left to play.
        platform::SaveFile(file, sound);
    } catch (...) {
    }
}

QByteArray TfrmSplash::StartupSound()
{
    // Two bell-like notes, the second a fifth above and a little later, each with a few
    // overtones and a soft decay: 16-bit mono PCM in a RIFF/WAVE file.
    constexpr int rate = 22050;
    constexpr double seconds = 1.4;
    constexpr int samples = int(rate * seconds);
    struct Note { double start, frequency; };
    constexpr Note notes[] = {{0.0, 659.25}, {0.16, 987.77}};
    constexpr double partials[][2] = {{1.0, 1.0}, {2.0, 0.35}, {3.0, 0.12}, {4.2, 0.05}};
    constexpr double twoPi = 2.0 * std::numbers::pi;

    QList<qint16> pcm;
    pcm.reserve(samples);
    for (int n = 0; n < samples; ++n) {
        const double t = double(n) / rate;
        double value = 0.0;
        for (const Note& note : notes) {
            const double local = t - note.start;
            if (local < 0)
                continue;
            const double attack = std::min(1.0, local / 0.006);
            for (const auto& partial : partials) {
                const double decay = std::exp(-local * (2.2 + partial[0] * 0.8));
                value += attack * partial[1] * decay * std::sin(twoPi * note.frequency * partial[0] * local);
            }
        }
        // A short release so the file ends in silence rather than a click.
        value *= std::clamp((seconds - t) / 0.05, 0.0, 1.0);
        pcm.append(qint16(std::lround(std::clamp(value * 0.32, -1.0, 1.0) * 32767.0)));
    }
    return platform::MakeWaveFile(pcm, rate);
}

QImage TfrmSplash::SplashImage()
{
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The emblem: a red disc with three arcs running out of it, like a signal from a screen.
    const QPointF centre(62, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 24, 30));
    p.drawEllipse(centre, 13, 13);
    for (int i = 0; i < 3; ++i) {
        const double r = 22 + i * 10;
        p.setPen(QPen(QColor(190, 24, 30, 220 - i * 60), 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }

    // The name and what it is.
    QFont name(QStringLiteral("DejaVu Sans"), 34, QFont::Bold);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(name);
    p.setPen(QColor(36, 40, 52));
    p.drawText(QRect(112, 18, 460, 52), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VORLANE"));
    QFont tagline(QStringLiteral("DejaVu Sans"), 11);
    p.setFont(tagline);
    p.setPen(QColor(120, 124, 134));
    p.drawText(QRect(114, 70, 460, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Digital Signage Player"));

    // The dark panel the status lines are written on, with a red rule above it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 24, 30));
    p.drawRect(QRectF(8, 102, kImageWidth - 16, 3));
    QLinearGradient panel(0, 108, 0, 320);
    panel.setColorAt(0, QColor(34, 38, 52));
    panel.setColorAt(1, QColor(6, 6, 10));
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(8, 108, kImageWidth - 16, 212), 6, 6);

    // Faint diagonal light across the panel.
    QPainterPath sheen;
    sheen.moveTo(360, 108);
    sheen.lineTo(470, 108);
    sheen.lineTo(330, 320);
    sheen.lineTo(220, 320);
    sheen.closeSubpath();
    p.fillPath(sheen, QColor(255, 255, 255, 10));
    return image;
}

QString TfrmSplash::CopyNotice(int year)
{
    return QStringLiteral("Copyright \u00A9 Quenlow %1. All rights reserved.").arg(std::max(year, 2009));
}
