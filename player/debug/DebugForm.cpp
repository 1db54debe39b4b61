/*
 * Shows what the player is doing in a dark window: recent log lines, the current variables, page
 * details and two lights that flash on traffic. Other code pushes text and light signals in
 * through the setters, while a 100 ms timer pulls in the variables, puts out the lights and keeps
 * the window in front. The clock and the two sources of variable data are held as replaceable
 * functions, and the timer and the lights read the same clock, so their times can be compared.
 * OpenDebugWindow hands the form to the settings object, which keeps it after the user closes it.
 */
#include "player/debug/DebugForm.h"

#include "core/controls/forms/GradientPanel.h"
#include "player/AppSettings.h"
#include "player/PlayerVariables.h"
#include "platform/gui/Stacking.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// How long a light stays on after its last signal. It is checked on the 100 ms timer, so a light
// really goes out up to about one tick later.
constexpr int kLightMs = 250;
// The longest the variable list waits for a refresh when no change has been reported; a reported
// change refreshes it on the next tick.
constexpr int kRefreshMs = 1000;
// The log tab shows the recent lines only; older ones drop off the top.
constexpr int kMaxLogLines = 5000;

// Sets both text roles because widgets differ in which they draw with: labels use WindowText, edit
// fields and lists use Text. The rest of the widget's palette is kept.
void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    widget->setPalette(pal);
}

}  // namespace

TDebugForm::TDebugForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("DebugForm"));
    platform::SetStackLayer(this, platform::tStackLayer::DebugWindow);
    setWindowTitle(QStringLiteral("Vorlane Debug Window"));
    resize(520, 440);
    // Child widgets take over these colours unless they set their own, which is why the tab bar
    // further down has to be turned back to dark text.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // The function shares ownership of the timer, so it stays valid after the constructor returns,
    // and copies of it count from the same start.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    Clock = [clock] { return clock->elapsed(); };
    ListVariables = [] { return ::ListAllVariables(); };
    // Reads the flag and clears it in one go, so a change is reported once. A second caller would
    // take reports away from the timer.
    TakeVariablesChanged = [] {
        auto& language = PlayerVariables();
        const bool changed = language.VariablesChangedForDebug;
        language.VariablesChangedForDebug = false;
        return changed;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    GradientPanel2 = new TGradientPanel(this);
    GradientPanel2->setObjectName(QStringLiteral("GradientPanel2"));
    GradientPanel2->SetColor(platform::RGB(64, 64, 64));
    GradientPanel2->SetColor2(platform::clBlack);
    GradientPanel2->SetCaption(QStringLiteral("Vorlane Debug Mode"));
    GradientPanel2->SetBevelOuter(bvNone);
    GradientPanel2->setFixedHeight(30);
    QFont headerFont(QStringLiteral("Arial"), 12, QFont::Bold);
    GradientPanel2->setFont(headerFont);
    SetTextColour(GradientPanel2, Qt::white);
    layout->addWidget(GradientPanel2);

    // Covers the header while page events are cancelled.
    CancelEvents = new TGradientPanel(GradientPanel2);
    CancelEvents->setObjectName(QStringLiteral("CancelEvents"));
    CancelEvents->SetColor(platform::RGB(160, 0, 0));
    CancelEvents->SetColor2(platform::RGB(64, 0, 0));
    CancelEvents->SetBevelOuter(bvNone);
    Label11 = new QLabel(QStringLiteral("Vorlane Debug Mode"), CancelEvents);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setAlignment(Qt::AlignCenter);
    Label11->setFont(headerFont);
    SetTextColour(Label11, Qt::yellow);
    CancelEvents->hide();

    GradientPanel3 = new TGradientPanel(this);
    GradientPanel3->setObjectName(QStringLiteral("GradientPanel3"));
    GradientPanel3->SetColor(platform::RGB(40, 40, 40));
    GradientPanel3->SetColor2(platform::clBlack);
    GradientPanel3->SetBevelOuter(bvNone);
    SetTextColour(GradientPanel3, Qt::white);
    auto* grid = new QGridLayout(GradientPanel3);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    const auto label = [this](const QString& text) {
        auto* l = new QLabel(text, GradientPanel3);
        SetTextColour(l, Qt::white);
        return l;
    };
    const auto value = [this](const char* name) {
        auto* l = new QLabel(GradientPanel3);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(60);
        SetTextColour(l, QColor(0, 255, 0));
        return l;
    };
    const auto light = [this](const char* name) {
        auto* l = new QLabel(GradientPanel3);
        l->setObjectName(QString::fromLatin1(name));
        l->setFixedSize(12, 12);
        ShowLight(l, false);
        return l;
    };
    VidSlip = value("VidSlip");
    SlipTime = value("SlipTime");
    PageID = value("PageID");
    CL = value("CL");
    pto = value("pto");
    RX = light("RX");
    TX = light("TX");
    grid->addWidget(label(QStringLiteral("Video Slippage:")), 0, 0);
    grid->addWidget(VidSlip, 0, 1);
    grid->addWidget(label(QStringLiteral("Milliseconds")), 0, 2);
    grid->addWidget(label(QStringLiteral("RX:")), 0, 3);
    grid->addWidget(RX, 0, 4);
    grid->addWidget(label(QStringLiteral("Counter:")), 1, 0);
    grid->addWidget(SlipTime, 1, 1);
    grid->addWidget(label(QStringLiteral("Times or Seconds")), 1, 2);
    grid->addWidget(label(QStringLiteral("TX:")), 1, 3);
    grid->addWidget(TX, 1, 4);
    grid->addWidget(label(QStringLiteral("Page ID:")), 2, 0);
    grid->addWidget(PageID, 2, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("ClickLog:")), 3, 0);
    grid->addWidget(CL, 3, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Timeout:")), 4, 0);
    grid->addWidget(pto, 4, 1, 1, 2);
    btnSkip = new QToolButton(GradientPanel3);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    btnSkip->setText(QStringLiteral("Skip"));
    btnSkip->setAutoRaise(true);
    btnSkip->setFixedSize(60, 22);
    btnSkip->setStyleSheet(QStringLiteral("QToolButton { color: white; border: 1px solid #606060; }"
                                          "QToolButton:hover { background: #303030; }"));
    grid->addWidget(btnSkip, 4, 3, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    layout->addWidget(GradientPanel3);
    // The indicators need their labels before the timer runs or LightRX or LightTX is called,
    // because ShowLight uses the label without checking it.
    m_rx.light = RX;
    m_tx.light = TX;
    connect(btnSkip, &QToolButton::clicked, this, &TDebugForm::btnSkipClick);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* logLayout = new QVBoxLayout(TabSheet1);
    logLayout->setContentsMargins(0, 0, 0, 0);
    Logz = new QPlainTextEdit(TabSheet1);
    Logz->setObjectName(QStringLiteral("Logz"));
    Logz->setReadOnly(true);
    Logz->setLineWrapMode(QPlainTextEdit::NoWrap);
    Logz->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Logz->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Past this number the view itself drops lines from the top, so the log cannot grow without
    // end while the window stays open.
    Logz->setMaximumBlockCount(kMaxLogLines);
    logLayout->addWidget(Logz);
    PageControl1->addTab(TabSheet1, QStringLiteral("Recent Logs"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* varLayout = new QVBoxLayout(TabSheet2);
    varLayout->setContentsMargins(0, 0, 0, 0);
    VarList = new QTreeWidget(TabSheet2);
    VarList->setObjectName(QStringLiteral("VarList"));
    VarList->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value")});
    VarList->setRootIsDecorated(false);
    VarList->setSelectionBehavior(QAbstractItemView::SelectRows);
    VarList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VarList->header()->resizeSection(0, 180);
    varLayout->addWidget(VarList);
    PageControl1->addTab(TabSheet2, QStringLiteral("Variables"));
    // Dark text on the light tabs: the window's white text would not read there.
    SetTextColour(PageControl1->tabBar(), Qt::black);
    QPalette tabs = PageControl1->tabBar()->palette();
    tabs.setColor(QPalette::ButtonText, Qt::black);
    PageControl1->tabBar()->setPalette(tabs);
    layout->addWidget(PageControl1, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TDebugForm::Timer1Timer);
    // Started last, when the widgets the tick handler touches have been made.
    Timer1->start();
}

TDebugForm::~TDebugForm() = default;

// Runs each time the window is shown, so a window that was moved, closed and opened again is back
// in the centre. On a 1920 x 1080 screen at the origin, a 520 x 440 window goes to (959 - 259, 539
// - 219), which is (700, 320).
void TDebugForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred on the window it belongs to, else on the screen.
    const QRect around = parentWidget() ? parentWidget()->window()->frameGeometry()
                                        : (screen() ? screen()->geometry() : QRect());
    if (around.isValid())
        move(around.center() - rect().center());
}

void TDebugForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cover follows the header here and the label follows the cover, so the cover must be
    // sized first.
    CancelEvents->setGeometry(GradientPanel2->rect());
    Label11->setGeometry(CancelEvents->rect());
}

// Text with line breaks in it becomes several lines, each of which counts towards kMaxLogLines.
void TDebugForm::AddLogLine(const QString& line)
{
    Logz->appendPlainText(line);
}

QStringList TDebugForm::LogLines() const
{
    QString text = Logz->toPlainText();
    // Splitting an empty text would give a list with one empty line, so an empty log is answered
    // separately.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TDebugForm::SetPageID(const QString& pageID)
{
    PageID->setText(pageID);
}

void TDebugForm::SetTimeout(const QString& text)
{
    pto->setText(text);
}

void TDebugForm::SetSkipTarget(std::function<void()> skip)
{
    // Replaces the former target. An empty function turns the button into one that does nothing.
    m_skip = std::move(skip);
}

void TDebugForm::ShowCancelEvents(bool show)
{
    // Measured again right before showing, in case the header has changed size since the last
    // resize event.
    CancelEvents->setGeometry(GradientPanel2->rect());
    Label11->setGeometry(CancelEvents->rect());
    CancelEvents->setVisible(show);
}

// A hidden window comes back centred through showEvent; for one already on screen, show does
// nothing and only the raise counts.
void TDebugForm::ShowWindow()
{
    show();
    raise();
}

void TDebugForm::btnSkipClick()
{
    if (!m_skip)
        return;
    // Whatever the skip throws ends here, as an exception must not travel on through Qt's event
    // loop.
    try {
        m_skip();
    } catch (...) {
    }
}

void TDebugForm::ShowLight(QLabel* light, bool on)
{
    light->setStyleSheet(on ? QStringLiteral("background: #00ff00; border: 1px solid #404040; border-radius: 6px;")
                            : QStringLiteral("background: #003000; border: 1px solid #404040; border-radius: 6px;"));
    // Keeps the state as a plain value too, so it can be read without taking the style text apart.
    light->setProperty("lit", on);
}

// A further signal while the light is on moves litAt forward, so steady traffic keeps it lit
// without flicker.
void TDebugForm::Light(Indicator& indicator)
{
    indicator.litAt = Clock();
    ShowLight(indicator.light, true);
}

void TDebugForm::LightRX()
{
    Light(m_rx);
}

void TDebugForm::LightTX()
{
    Light(m_tx);
}

// Brings the view in line with a fresh list while leaving existing items in place, so the
// selection and scroll position survive. If listing fails with an exception, the old rows stay as
// they were.
void TDebugForm::RefreshVariables()
{
    QStringList lines;
    try {
        lines = ListVariables ? ListVariables() : QStringList();
    } catch (...) {
        return;
    }
    RefreshVariableRows(m_rows, lines);
    // Rows are only ever appended, so row i of the list is row i of the view.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QTreeWidgetItem* item = VarList->topLevelItem(int(i));
        if (!item) {
            // The tree owns its items.
            new QTreeWidgetItem(VarList, QStringList{m_rows[i].caption, m_rows[i].value});
            continue;
        }
        // Only a changed value is written, which spares the view a repaint of rows that stay the
        // same. The caption is not compared, because a row keeps its variable.
        if (item->text(1) != m_rows[i].value)
            item->setText(1, m_rows[i].value);
    }
}

void TDebugForm::Timer1Timer()
{
    // Stopped while the work runs and started again at the end, so a slow refresh cannot pile up
    // ticks or be entered twice. An early return added below would leave the timer off for good.
    Timer1->stop();
    const qint64 now = Clock();
    // Every tenth tick, about once a second, the window is brought to the front again in case
    // another one has covered it.
    if (++m_ticks % 10 == 0 && isVisible())
        raise();
    for (Indicator* indicator : {&m_rx, &m_tx}) {
        // A litAt of -1 means the light is out. Lit at 1000, a light is still on at a tick at 1200
        // (200 is not over 250) and goes out at one at 1300.
        if (indicator->litAt >= 0 && now - indicator->litAt > kLightMs) {
            indicator->litAt = -1;
            ShowLight(indicator->light, false);
        }
    }
    // Taken on every tick, before the time is looked at, so a change that arrives when a refresh
    // is due anyway is covered by that one refresh and does not cause a second.
    const bool changed = TakeVariablesChanged && TakeVariablesChanged();
    // The timed refresh also picks up values that changed without the flag being set. It goes on
    // while the window is hidden, so the list is nearly current when it is opened again.
    if (changed || now - m_lastRefresh > kRefreshMs) {
        RefreshVariables();
        m_lastRefresh = now;
    }
    Timer1->start();
}

// Makes the form on the first call and reuses it afterwards, so the log gathered while the window
// was closed is still there when it is shown again.
void OpenDebugWindow(tAppSettings& settings)
{
    if (!settings.DebugWindow()) {
        // Closing the window only hides it: the settings keep feeding it until they free it.
        settings.SetDebugWindow(std::make_unique<TDebugForm>());
    }
    settings.DebugWindow()->ShowWindow();
}
