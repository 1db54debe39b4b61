#include "editor/designer/toolpanel/ContentPanel.h"

#include "editor/designer/toolpanel/CtrlPanel.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <QList>

#include <algorithm>
#include <utility>

namespace {

// A plain sheet over the whole of its parent: it follows the parent's size and stays above the
// panel's own controls, whatever order the panel made them in.
class tCoveringSheet : public QWidget {
public:
    explicit tCoveringSheet(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
};

QLabel* NoticeLabel(QWidget* sheet, const QString& text)
{
    auto* label = new QLabel(text, sheet);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    sheet->layout()->addWidget(label);
    return label;
}

QWidget* NoticeSheet(QWidget* parent)
{
    auto* sheet = new tCoveringSheet(parent);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(8, 12, 8, 10);
    layout->setSpacing(6);
    return sheet;
}

// Nested layouts learn of a change of the controls they hold (a page of a stack shown, a label's
// new text) only through posted layout requests, one level for each pass of the event loop, and
// keep the heights their controls asked for at a given width until then: a height read at once
// would be that of an earlier state, of the item selected before. Recomputed from the deepest up,
// each layout passes its new size on to the one above it now.
void SettleLayouts(const QWidget* root)
{
    QList<std::pair<int, QLayout*>> layouts;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->layout())
            continue;
        int depth = 0;
        for (const QWidget* p = w; p && p != root; p = p->parentWidget())
            ++depth;
        layouts.append({depth, w->layout()});
    }
    std::stable_sort(layouts.begin(), layouts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (QLayout* own = root->layout())
        layouts.append({0, own});
    for (const auto& [depth, layout] : layouts) {
        layout->invalidate();
        layout->activate();
    }
}

}  // namespace

tContentPanel::tContentPanel(TCtrlPanel& panel, const QString& caption)
    : QWidget(nullptr), Caption(caption), panel_(panel)
{
    setObjectName(caption);
}

int tContentPanel::FittedHeight() const
{
    SettleLayouts(this);
    if (NoticeShowing()) {
        // Its visible labels and the 10 pixels below the last one.
        QLayout* labels = notice_->layout();
        const int w = std::max(width(), 120);
        return labels->hasHeightForWidth() ? labels->totalHeightForWidth(w) : labels->totalSizeHint().height();
    }
    return UncoveredHeight();
}

int tContentPanel::UncoveredHeight() const
{
    SettleLayouts(this);
    return std::max(layout() ? layout()->sizeHint().height() : sizeHint().height(), 0);
}

void tContentPanel::EnableSelectionNotices(bool withUnsupported, const QString& unsupportedText)
{
    if (!notice_) {
        notice_ = NoticeSheet(this);
        noItem_ = NoticeLabel(notice_, QStringLiteral("No item has been selected."));
        many_ = NoticeLabel(notice_, QStringLiteral("Many items are selected."));
        static_cast<QVBoxLayout*>(notice_->layout())->addStretch(1);
    }
    if (withUnsupported && !unsupported_) {
        unsupported_ = NoticeSheet(this);
        notSupported_ = NoticeLabel(unsupported_, unsupportedText);
        static_cast<QVBoxLayout*>(unsupported_->layout())->addStretch(1);
    }
    // The selection notices lie above the panel's own notice.
    notice_->raise();
}

void tContentPanel::ShowSelectionState(int state, int count)
{
    if (!notice_)
        return;
    const bool show = state != TCtrlPanel::ssOne;
    noItem_->setVisible(state == TCtrlPanel::ssNone);
    many_->setVisible(state == TCtrlPanel::ssMany);
    if (state == TCtrlPanel::ssMany)
        many_->setText(QString::number(count) + QStringLiteral(" objects are selected."));
    notice_->setVisible(show);
    if (show) {
        notice_->setGeometry(rect());
        notice_->raise();
        if (unsupported_)
            unsupported_->hide();
    }
}

void tContentPanel::SetSelectionNotSupported(bool on)
{
    if (!unsupported_)
        return;
    unsupported_->setGeometry(rect());
    unsupported_->setVisible(on && !NoticeShowing());
    if (on)
        unsupported_->raise();
}

bool tContentPanel::NoticeShowing() const
{
    return notice_ && !notice_->isHidden();
}

bool tContentPanel::NotSupportedShowing() const
{
    return unsupported_ && !unsupported_->isHidden();
}

QString tContentPanel::NoticeText() const
{
    if (NoticeShowing())
        return !noItem_->isHidden() ? noItem_->text() : many_->text();
    return NotSupportedShowing() ? notSupported_->text() : QString();
}
