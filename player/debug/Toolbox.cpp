#include "player/debug/Toolbox.h"

#include "core/controls/forms/BitmapResources.h"
#include "player/PlayerVariables.h"
#include "platform/gui/Stacking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

TTools* g_toolbox = nullptr;

constexpr int kMargin = 4;
constexpr int kButtonHeight = 25;
constexpr int kRestartWidth = 80;

}  // namespace

TTools::TTools(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Tools"));
    // It stands over the pages it commands, full screen or not.
    platform::SetStackLayer(this, platform::tStackLayer::PageControls);
    setWindowTitle(QStringLiteral("Toolbox"));
    resize(300, 360);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    Clock = [clock] { return clock->elapsed(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    imgTop = new QLabel(this);
    imgTop->setObjectName(QStringLiteral("imgTop"));
    imgTop->setFixedHeight(12);
    imgTop->setScaledContents(true);
    imgTop->setPixmap(QPixmap::fromImage(LoadBitmapResource(QStringLiteral("HEADER_MIDDLE"))));
    layout->addWidget(imgTop);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* timeRow = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Play Time:"), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    Ticker = new QLabel(pnlTop);
    Ticker->setObjectName(QStringLiteral("Ticker"));
    QFont tickerFont = Ticker->font();
    tickerFont.setBold(true);
    Ticker->setFont(tickerFont);
    timeRow->addWidget(Label1);
    timeRow->addWidget(Ticker, 1);
    top->addLayout(timeRow);
    SetFakeClock = new QWidget(pnlTop);
    SetFakeClock->setObjectName(QStringLiteral("SetFakeClock"));
    auto* clockRow = new QHBoxLayout(SetFakeClock);
    clockRow->setContentsMargins(0, 0, 0, 0);
    DD = new QDateEdit(SetFakeClock);
    DD->setObjectName(QStringLiteral("DD"));
    DD->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DD->setCalendarPopup(true);
    DT = new QTimeEdit(SetFakeClock);
    DT->setObjectName(QStringLiteral("DT"));
    DT->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    clockRow->addWidget(DD, 1);
    clockRow->addWidget(DT, 1);
    SetFakeClock->hide();
    top->addWidget(SetFakeClock);
    layout->addWidget(pnlTop);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setToolTip(QStringLiteral("Shows events as they happen"));
    layout->addWidget(ListBox1, 1);

    pnlBot = new QWidget(this);
    pnlBot->setObjectName(QStringLiteral("pnlBot"));
    const auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, pnlBot);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    Button1 = makeButton("Button1", QStringLiteral("Close Preview Window"));
    PageSkip = makeButton("PageSkip", QStringLiteral("Skip Page"));
    btnRestart = makeButton("btnRestart", QStringLiteral("Restart"));
    PageSkip->hide();
    btnRestart->hide();
    layout->addWidget(pnlBot);
    PlaceButtons();

    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    connect(PageSkip, &QPushButton::clicked, this, &TTools::PageSkipClick);
    connect(btnRestart, &QPushButton::clicked, this, &TTools::btnRestartClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(40);
    connect(Timer1, &QTimer::timeout, this, &TTools::Timer1Timer);

    // Both pickers start at the present.
    const QDateTime now = QDateTime::currentDateTime();
    DD->setDate(now.date());
    DT->setTime(now.time());
    m_start = Clock();
    g_toolbox = this;
    SetOpenToolboxWriter([this](const QString& line) { AddLine(line); });
}

TTools::~TTools()
{
    if (g_toolbox == this) {
        g_toolbox = nullptr;
        SetOpenToolboxWriter({});
    }
}

TTools* TTools::Current()
{
    return g_toolbox;
}

void TTools::SetModes(bool signOff, bool scriptPreview, bool projectPreview)
{
    m_signOff = signOff;
    m_scriptPreview = scriptPreview;
    m_projectPreview = projectPreview;
    if (isVisible())
        FormShow();
}

void TTools::SetFakeClockVisible(bool visible)
{
    m_fakeClockVisible = visible;
    SetFakeClock->setVisible(visible);
}

void TTools::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The play time counts from the first showing.
    if (!m_shown) {
        m_shown = true;
        m_start = Clock();
    }
    FormShow();
    Timer1->start();
}

void TTools::FormShow()
{
    if (m_signOff) {
        imgTop->hide();
        pnlTop->hide();
        ListBox1->hide();
        Button1->setText(QStringLiteral("Ok, Close Page"));
        setWindowTitle(QStringLiteral("Page Sign-off Preview"));
    } else if (m_scriptPreview) {
        setWindowTitle(QStringLiteral("Script Preview"));
        Button1->setText(QStringLiteral("OK, Done"));
        Label1->setText(QStringLiteral("Run Time:"));
        PageSkip->show();
    } else if (m_projectPreview) {
        setWindowTitle(QStringLiteral("Project Preview"));
        Button1->setText(QStringLiteral("OK, Done"));
        PageSkip->show();
    }
    btnRestart->setVisible(!m_signOff && (m_scriptPreview || m_projectPreview));
    PlaceButtons();
    // The layout takes the new bottom panel and drops the hidden parts now, so that the window
    // can shrink to the bottom panel in sign-off mode.
    layout()->activate();
    if (m_signOff)
        resize(width(), pnlBot->height());
}

void TTools::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceButtons();
}

// Skip Page takes a row of its own; Restart sits left of the close button, which fills the rest.
void TTools::PlaceButtons()
{
    const int w = std::max(width(), 2 * kMargin + kRestartWidth + 5 + 20);
    int y = kMargin;
    if (!PageSkip->isHidden()) {
        PageSkip->setGeometry(kMargin, y, w - 2 * kMargin, kButtonHeight);
        y += kButtonHeight + kMargin;
    }
    if (!btnRestart->isHidden()) {
        btnRestart->setGeometry(kMargin, y, kRestartWidth, kButtonHeight);
        const int left = btnRestart->geometry().right() + 1 + 5;
        Button1->setGeometry(left, y, w - kMargin - left, kButtonHeight);
    } else {
        Button1->setGeometry(kMargin, y, w - 2 * kMargin, kButtonHeight);
    }
    pnlBot->setFixedHeight(y + kButtonHeight + kMargin);
}

void TTools::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    Timer1->stop();
    // Closing the Toolbox ends the preview it belongs to. The word goes out after the close has
    // finished, as a posted message would, so the preview may free the Toolbox in answer.
    if (OnClose)
        QTimer::singleShot(0, qApp, [callback = OnClose] { Call(callback); });
    if (g_toolbox == this) {
        g_toolbox = nullptr;
        SetOpenToolboxWriter({});
    }
}

void TTools::Call(const std::function<void()>& callback)
{
    if (!callback)
        return;
    try {
        callback();
    } catch (...) {
    }
}

void TTools::PageSkipClick()
{
    PageSkip->setEnabled(false);
    Call(OnSkip);
    PageSkip->setEnabled(true);
}

void TTools::btnRestartClick()
{
    btnRestart->setEnabled(false);
    Call(OnRestart);
    btnRestart->setEnabled(true);
}

void TTools::RestartPlayTime()
{
    m_start = Clock();
    if (!m_fakeClockVisible)
        Ticker->setText(PlayTimeText());
}

QString TTools::PlayTimeText() const
{
    const qint64 elapsed = std::max<qint64>(0, Clock() - m_start);
    return QStringLiteral("%1:%2.%3")
        .arg((elapsed / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((elapsed / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(elapsed % 1000, 3, 10, QLatin1Char('0'));
}

void TTools::Timer1Timer()
{
    Timer1->stop();
    if (isVisible())
        raise();
    if (m_fakeClockVisible) {
        // A day boundary carries into the date.
        const QDateTime next = FakeNow().addSecs(60);
        DD->setDate(next.date());
        DT->setTime(next.time());
    } else {
        Ticker->setText(PlayTimeText());
    }
    if (isVisible())
        Timer1->start();
}

void TTools::AddLine(const QString& text)
{
    const QString stamp = m_fakeClockVisible ? FakeNow().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : PlayTimeText();
    ListBox1->addItem(stamp + u' ' + text);
    ListBox1->setCurrentRow(ListBox1->count() - 1);
}

QStringList TTools::Lines() const
{
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines.append(ListBox1->item(i)->text());
    return lines;
}

QDateTime TTools::FakeNow() const
{
    return QDateTime(DD->date(), DT->time());
}

QDateTime TTools::FakeClock() const
{
    return m_fakeClockVisible ? FakeNow() : QDateTime::currentDateTime();
}
