// The tool panel's docking and layout fitting: which content panels are tabs and which float,
// where the floating windows and the panel stand (kept in the editor settings file), and the
// heights that show exactly the visible controls.
#include "editor/designer/toolpanel/CtrlPanel.h"

#include "editor/designer/dialogs/DragDockVistaFix.h"
#include "editor/designer/toolpanel/ContentPanel.h"
#include "editor/designer/toolpanel/DockForm.h"

#include "core/model/records/VorlaneProduct.h"
#include "editor/library/EditorSettings.h"
#include "editor/designer/toolpanel/WindowPlace.h"
#include "platform/gui/KeptPlace.h"
#include "platform/gui/WindowPlacement.h"
#include "platform/settings/IniFile.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

const QString kEditorSection = QStringLiteral("editor");

struct tDockDefault {
    QString prefix;
    bool floats;
    int top;  // default floating top of a panel that floats by default
};

QRect PrimaryScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

tMyCustomDocForm* TCtrlPanel::FloatingWindow(tContentPanel* content) const
{
    for (tMyCustomDocForm* form : floating_)
        if (form->Content() == content)
            return form;
    return nullptr;
}

bool TCtrlPanel::IsFloating(tContentPanel* content) const
{
    return FloatingWindow(content) != nullptr;
}

tMyCustomDocForm* TCtrlPanel::WindowFor(tContentPanel* content)
{
    for (tMyCustomDocForm* form : floating_)
        if (!form->Content())
            return form;
    // Owned by the designer's window, so that it stays above it and goes with it.
    auto* form = new tMyCustomDocForm(parentWidget() ? parentWidget() : this);
    form->DockTarget = [this] { return QRect(PageControl->mapToGlobal(QPoint(0, 0)), PageControl->size()); };
    form->OnDropOnTabs = [this](tMyCustomDocForm* dropped) {
        RunGuarded("dock", [this, dropped] {
            if (tContentPanel* c = dropped->Content()) {
                DockPanel(c);
                PageControl->setCurrentWidget(c);
                activateWindow();
                raise();
            }
        });
    };
    AddPanelShortcuts(form);
    KeepPlaceOf(form);
    floating_ << form;
    (void)content;
    return form;
}

void TCtrlPanel::FloatPanel(tContentPanel* content, const QRect& rect)
{
    if (!content || IsFloating(content))
        return;
    const int index = PageControl->indexOf(content);
    if (index >= 0)
        PageControl->removeTab(index);
    tMyCustomDocForm* form = WindowFor(content);
    form->Adopt(content);
    form->PlaceClient(rect);
    if (!suspended_)
        form->show();
    pnlPageEndDock(content);
}

void TCtrlPanel::DockPanel(tContentPanel* content)
{
    if (!content)
        return;
    if (tMyCustomDocForm* form = FloatingWindow(content))
        form->Release();
    if (PageControl->indexOf(content) < 0) {
        content->setMinimumSize(0, 0);
        content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        PageControl->addTab(content, content->Caption);
    }
    // A tab's page shows only while its tab is the current one; shown otherwise it would lie over
    // the current page.
    content->setVisible(PageControl->currentWidget() == content);
    pnlPageEndDock(content);
}

void TCtrlPanel::pnlPageEndDock(tContentPanel* content)
{
    const int index = PageControl->indexOf(content);
    if (index >= 0) {
        if (content->Tag < 0) {
            content->Tag = index;
            PageControl->setTabText(index, content->Caption);
        }
    } else if (tMyCustomDocForm* form = FloatingWindow(content)) {
        if (content->Tag >= 0) {
            // The tabs after it move up by one.
            for (tContentPanel* other : ContentPanels())
                if (other != content && other->Tag > content->Tag)
                    --other->Tag;
            content->Tag = -1;
        }
        form->setWindowTitle(content->Caption);
    }
    EditPageChange();
}

void TCtrlPanel::tmrDocMonitorTimer()
{
    if (Tag == 1)
        return;
    // No pass runs inside another (a dock may run the event loop).
    docMonitor_->stop();
    for (tContentPanel* content : ContentPanels()) {
        tMyCustomDocForm* form = FloatingWindow(content);
        // Docked as every dock is: shown on its own tab only, never over the current tab's page.
        if (form && !form->isVisible())
            DockPanel(content);
    }
    if (!suspended_)
        docMonitor_->start();
}

void TCtrlPanel::imgHeadDblClick()
{
    for (tContentPanel* content : ContentPanels())
        if (IsFloating(content))
            DockPanel(content);
}

QRect TCtrlPanel::FloatRectAt(tContentPanel* content, QPoint topLeft) const
{
    const int w = std::max(content->width() > 0 && content->isVisible() ? content->width() : PageControl->width(), 180);
    return QRect(topLeft, QSize(w, std::max(content->FittedHeight(), 40)));
}

bool TCtrlPanel::TabBarEvent(QEvent* event)
{
    QTabBar* bar = PageControl->tabBar();
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // Swallowed: a double-click on a tab does not undock it (a drag does).
        return true;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        dragTab_ = mouse->button() == Qt::LeftButton ? bar->tabAt(mouse->position().toPoint()) : -1;
        dragFrom_ = mouse->globalPosition().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragTab_ < 0 || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint at = mouse->globalPosition().toPoint();
        const QRect home(PageControl->mapToGlobal(QPoint(0, 0)), PageControl->size());
        if (home.contains(at) || (at - dragFrom_).manhattanLength() < QApplication::startDragDistance()) {
            dragOutline_.reset();
            return false;
        }
        // Out of the tabs: the outline shows where the panel will float.
        if (auto* content = dynamic_cast<tContentPanel*>(PageControl->widget(dragTab_))) {
            if (!dragOutline_)
                dragOutline_ = std::make_unique<TDragDockObjectEx_AlphaBlend>();
            dragOutline_->DrawDragDockImage(FloatRectAt(content, at - QPoint(20, 10)));
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = dragTab_;
        dragTab_ = -1;
        const bool dragged = dragOutline_ != nullptr;
        dragOutline_.reset();
        const QPoint at = mouse->globalPosition().toPoint();
        const QRect home(PageControl->mapToGlobal(QPoint(0, 0)), PageControl->size());
        if (index < 0 || !dragged || home.contains(at))
            return false;
        if (auto* content = dynamic_cast<tContentPanel*>(PageControl->widget(index)))
            RunGuarded("float", [this, content, at] { FloatPanel(content, FloatRectAt(content, at - QPoint(20, 10))); });
        return true;
    }
    default:
        return false;
    }
}

bool TCtrlPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PageControl->tabBar())
        return TabBarEvent(event);
    if ((watched == imgHead || watched == imgButtons) && event->type() == QEvent::MouseButtonDblClick) {
        RunGuarded("re-dock", [this] { imgHeadDblClick(); });
        return true;
    }
    if (watched == parentWidget() && event->type() == QEvent::WindowStateChange)
        ApplicationMinimised(parentWidget()->isMinimized());
    return QWidget::eventFilter(watched, event);
}

// ---- layout fitting

int TCtrlPanel::FittedHeightOf(const tContentPanel* content) const
{
    return content ? content->FittedHeight() : 0;
}

void TCtrlPanel::FitPanelHeight(tContentPanel* content, int height)
{
    if (tMyCustomDocForm* form = FloatingWindow(content))
        form->SetClientHeight(height);
}

void TCtrlPanel::EditPageChange()
{
    if (restoringLayout_)
        return;
    int selected = 0;
    if (EditedPage)
        for (const auto& item : EditedPage->items)
            selected += item->selected ? 1 : 0;
    ShowSelectionState(selected == 0 ? ssNone : selected == 1 ? ssOne : ssMany, selected);
    for (tContentPanel* content : ContentPanels())
        FitPanelHeight(content, content->FittedHeight());
    KeepWindowsInView();
    if (PageControl->count() > 0 && PageControl->currentIndex() < 0)
        PageControl->setCurrentIndex(0);
    PageControl->setVisible(PageControl->count() > 0);
    // Every tab's caption shows whole, however narrow the panels in them are.
    PageControl->setMinimumWidth(PageControl->tabBar()->sizeHint().width() + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    auto* active = dynamic_cast<tContentPanel*>(PageControl->currentWidget());
    if (!active)
        return;
    // What the tab control takes round its sheet (the tabs and the frame) stays as it is laid out.
    QWidget* sheets = active->parentWidget();
    int overhead = PageControl->tabBar()->sizeHint().height() + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    if (sheets && sheets->height() > 0 && PageControl->height() > sheets->height())
        overhead = PageControl->height() - sheets->height();
    PageControl->setFixedHeight(overhead + active->FittedHeight());
}

// ---- layout kept in the settings

void TCtrlPanel::KeepWindowsInView()
{
    // Positions kept on a larger screen, a window grown by a selection or a task bar would
    // otherwise put buttons out of reach. A window that is whole where its user left it stays
    // there; one that grew stands elsewhere for a while and goes back once it fits again.
    if (!layoutRestored_ || restoringLayout_ || keepingInView_)
        return;
    keepingInView_ = true;
    place_->Fit();
    for (tContentPanel* content : ContentPanels())
        if (tMyCustomDocForm* form = FloatingWindow(content))
            form->Place().Fit();
    keepingInView_ = false;
}

void TCtrlPanel::PlaceOpeningWindowsClear()
{
    // In the order the windows are placed in: the panel, then the floating windows. A window at its
    // default place, or kept where this screen has no room for it whole (a larger screen's place),
    // is placed whole and clear of those before it and of every window that stands whole where it
    // was kept: once, as the designer opens, so that no window covers another's buttons; from then
    // on a window moves only to stand whole. A floating window counts as high as it grows once an
    // item is selected (its notice gone), so that a first selection does not put one over another.
    QList<QWidget*> windows{this};
    QMap<QWidget*, int> heights{{this, height()}};
    for (tContentPanel* content : ContentPanels())
        if (tMyCustomDocForm* form = FloatingWindow(content)) {
            windows << form;
            heights[form] = std::max(form->height(), content->UncoveredHeight());
        }
    const auto outerOf = [&heights](QWidget* window, QPoint corner) {
        const QMargins frame = platform::ExpectedFrame(window);
        return std::pair{QRect(corner, QSize(window->width(), heights.value(window))).marginsAdded(frame), frame};
    };
    const auto toPlace = [&](QWidget* window) {
        if (atDefault_.contains(window))
            return true;
        // At the size it has now: a place kept where the window stands whole is left as it is.
        const QRect outer = QRect(platform::tKeptPlace::Of(window).Home(), window->size()).marginsAdded(platform::ExpectedFrame(window));
        return platform::WholeIn(outer, platform::WorkAreaAt(outer)) != outer;
    };
    QList<QWidget*> placing;
    std::vector<QRect> taken;
    for (QWidget* window : windows) {
        if (toPlace(window))
            placing << window;
        else
            taken.push_back(outerOf(window, window->geometry().topLeft()).first);
    }
    for (QWidget* window : placing) {
        platform::tKeptPlace& place = platform::tKeptPlace::Of(window);
        const auto [outer, frame] = outerOf(window, place.Home());
        const QRect placed = PlaceWholeAndClear(outer, platform::WorkAreaAt(outer), taken);
        const QRect client(placed.marginsRemoved(frame).topLeft(), window->size());
        // A default stays one; a place kept stays the one kept, the window standing here for now.
        if (atDefault_.contains(window))
            place.PlaceDefault(client);
        else
            place.Restore(client, place.Chosen());
        taken.push_back(placed);
    }
    atDefault_.clear();
}

void TCtrlPanel::KeepPlaceOf(QWidget* window)
{
    // Framed (at its first show, or anew by a window manager that started or restarted), a window
    // takes more room than its client area: the windows are kept in view again with the frames
    // that the window manager states now, from the places their user chose.
    platform::tKeptPlace& place = platform::tKeptPlace::Of(window);
    place.SetRefit([this] { RunGuarded("frame", [this] { KeepWindowsInView(); }); });
    place.SetFitWhenLetGo(true);
}

void TCtrlPanel::RaiseWindows()
{
    // Without a window manager nothing keeps a tool window above the window it belongs to: the
    // last window raised stands on top.
    if (!isVisible())
        return;
    raise();
    for (tMyCustomDocForm* form : floating_)
        if (form->Content() && form->isVisible())
            form->raise();
}

QPoint TCtrlPanel::KeepOnScreen(int x, int y, int fallbackX, int fallbackY)
{
    auto onAMonitor = [](QPoint p) {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->geometry().contains(p))
                return true;
        return false;
    };
    for (QPoint corner : {QPoint(x, y), QPoint(x + 50, y), QPoint(x, y + 20), QPoint(x + 50, y + 20)})
        if (!onAMonitor(corner))
            return QPoint(fallbackX, fallbackY);
    return QPoint(x, y);
}

void TCtrlPanel::RestoreLayout()
{
    restoringLayout_ = true;
    struct tEnd {
        bool& flag;
        ~tEnd() { flag = false; }
    } end{restoringLayout_};
    const platform::IniFile ini(EditorIniFileName());
    const QRect screen = PrimaryScreenRect();
    const QList<std::pair<tContentPanel*, tDockDefault>> order{
        {pnlPage, {QStringLiteral("page"), false, 0}},       {pnlMediaPos, {QStringLiteral("mediapos"), true, 100}},
        {pnlMedia, {QStringLiteral("media"), true, 310}},    {pnlLayers, {QStringLiteral("layers"), false, 0}},
        {pnlLayouts, {QStringLiteral("layout"), false, 0}}, {pnlCropping, {QStringLiteral("cropping"), false, 0}}};
    atDefault_.clear();
    for (const auto& [content, defaults] : order) {
        if (!ini.ReadBool(kEditorSection, defaults.prefix + QStringLiteral("undocked"), defaults.floats)) {
            if (IsFloating(content))
                DockPanel(content);
            continue;
        }
        int defaultX = x();
        int defaultY = y() + height();
        if (defaults.floats) {
            defaultX = std::max(screen.left(), screen.width() - 2 * width() - 30);
            defaultY = defaults.top;
        }
        const QString keyX = defaults.prefix + QStringLiteral("x"), keyY = defaults.prefix + QStringLiteral("y");
        const int wantX = ini.ReadInteger(kEditorSection, keyX, defaultX);
        const int wantY = ini.ReadInteger(kEditorSection, keyY, defaultY);
        const QPoint at = KeepOnScreen(wantX, wantY, defaultX, defaultY);
        FloatPanel(content, FloatRectAt(content, at));
        tMyCustomDocForm* form = FloatingWindow(content);
        if (!form)
            continue;
        if (!ini.ValueExists(kEditorSection, keyX) && !ini.ValueExists(kEditorSection, keyY)) {
            // No place kept: the default, placed clear of the other windows once their sizes are known.
            form->Place().PlaceDefault(form->geometry());
            atDefault_ << form;
        } else {
            // What is kept is the place the user chose, even where this screen has no room for it;
            // it starts from where it was kept on this screen, not from where floating it made it
            // whole, so that the designer's opening sees that it had no room there.
            form->PlaceClient(QRect(at, form->size()), QPoint(wantX, wantY));
        }
    }
    // Near the screen's right edge; a Toolbox wider than the screen (large fonts on a small screen)
    // keeps its left side, with its tool bar and OK, on the screen.
    const int defaultX = std::max(screen.left(), screen.width() - width() - 20);
    const QPoint want(ini.ReadInteger(kEditorSection, QStringLiteral("ctrlboxx"), defaultX),
                      ini.ReadInteger(kEditorSection, QStringLiteral("ctrlboxy"), 100));
    const QPoint at = KeepOnScreen(want.x(), want.y(), defaultX, 100);
    // The client area where it was left, as it was stored.
    if (!ini.ValueExists(kEditorSection, QStringLiteral("ctrlboxx")) && !ini.ValueExists(kEditorSection, QStringLiteral("ctrlboxy"))) {
        place_->PlaceDefault(QRect(at, size()));
        atDefault_ << this;
    } else {
        place_->Restore(QRect(at, size()), want);
    }
    layoutRestored_ = true;
    LoadViewToggles();
}

void TCtrlPanel::LoadViewToggles()
{
    const tEditorSettings& settings = EditorSettings();
    btnToggleRulers->setChecked(settings.showrulers);
    btnShowGuides->setChecked(settings.showguides);
    btnShowGrid->setChecked(settings.showgrid);
    btnsnapgrid->setChecked(settings.snapgrid);
    btnSnapToGuides->setChecked(settings.snapguides);
}

bool TCtrlPanel::SaveLayout()
{
    platform::IniFile ini(EditorIniFileName());
    ini.BeginUpdate();
    const QList<std::pair<tContentPanel*, QString>> order{{pnlPage, QStringLiteral("page")},
                                                          {pnlMedia, QStringLiteral("media")},
                                                          {pnlMediaPos, QStringLiteral("mediapos")},
                                                          {pnlLayers, QStringLiteral("layers")},
                                                          {pnlLayouts, QStringLiteral("layout")},
                                                          {pnlCropping, QStringLiteral("cropping")}};
    for (const auto& [content, prefix] : order) {
        tMyCustomDocForm* form = FloatingWindow(content);
        ini.WriteBool(kEditorSection, prefix + QStringLiteral("undocked"), form != nullptr);
        // The place the user chose, not one the window stands at for now because it grew.
        if (form) {
            ini.WriteInteger(kEditorSection, prefix + QStringLiteral("x"), form->Place().Chosen().x());
            ini.WriteInteger(kEditorSection, prefix + QStringLiteral("y"), form->Place().Chosen().y());
        }
    }
    ini.WriteInteger(kEditorSection, QStringLiteral("ctrlboxx"), place_->Chosen().x());
    ini.WriteInteger(kEditorSection, QStringLiteral("ctrlboxy"), place_->Chosen().y());
    const bool saved = ini.EndUpdate();
    if (!saved)
        lastLayoutError_ = ini.LastError();
    tEditorSettings& settings = EditorSettings();
    settings.showrulers = btnToggleRulers->isChecked();
    settings.showguides = btnShowGuides->isChecked();
    settings.showgrid = btnShowGrid->isChecked();
    settings.snapgrid = btnsnapgrid->isChecked();
    settings.snapguides = btnSnapToGuides->isChecked();
    return saved;
}
