#include "editor/library/pagelist/PageThumbDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kTitleLines = 2;
constexpr int kMargin = 2;      // around the cell's contents
constexpr int kCaptionGap = 4;  // between the thumbnail and the caption
constexpr int kCellExtraWidth = 40;

// The title broken into at most maxLines lines of width, at word boundaries where it can; what
// does not fit ends the last line with an ellipsis.
QStringList TitleLines(const QString& title, const QFont& font, int width, int maxLines)
{
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QFontMetrics metrics(font);
            lines << metrics.elidedText(title.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

TPageThumbDelegate::TPageThumbDelegate(QObject* parent, int thumbSize, std::function<bool()> thumbnails)
    : QStyledItemDelegate(parent), thumbSize_(thumbSize), thumbnails_(std::move(thumbnails))
{
}

QSize TPageThumbDelegate::CellSize(const QFontMetrics& metrics, int thumbSize)
{
    return QSize(thumbSize + kCellExtraWidth,
                 kMargin + thumbSize + kCaptionGap + (kTitleLines + 1) * metrics.lineSpacing() + 2 * kMargin);
}

QSize TPageThumbDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!thumbnails_())
        return QStyledItemDelegate::sizeHint(option, index);
    return CellSize(option.fontMetrics, thumbSize_);
}

void TPageThumbDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!thumbnails_()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* view = opt.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    const QRect cell = opt.rect;
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active)  ? QPalette::Active
                                                                             : QPalette::Inactive;

    // The thumbnail, centred at the top.
    const QRect picture(cell.left() + (cell.width() - thumbSize_) / 2, cell.top() + kMargin, thumbSize_, thumbSize_);
    opt.icon.paint(painter, picture, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

    // The caption below it: the title's lines, then the page ID.
    // The item view hands the caption over with its line break turned into a Unicode line
    // separator: either one ends the title.
    const QString caption = opt.text;
    qsizetype cut = caption.indexOf(u'\n');
    if (cut < 0)
        cut = caption.indexOf(QChar::LineSeparator);
    const QString title = cut < 0 ? caption : caption.left(cut);
    const QString pageId = cut < 0 ? QString() : caption.mid(cut + 1);
    const QFontMetrics metrics(opt.font);
    const int width = cell.width() - 2 * kMargin;
    QStringList lines = TitleLines(title, opt.font, width, kTitleLines);
    if (!pageId.isEmpty())
        lines << metrics.elidedText(pageId, Qt::ElideRight, width);
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const QRect text(cell.left() + (cell.width() - textWidth) / 2 - 1, picture.bottom() + 1 + kCaptionGap, textWidth + 2,
                     int(lines.size()) * metrics.lineSpacing());
    painter->save();
    if (selected)
        painter->fillRect(text, opt.palette.brush(group, QPalette::Highlight));
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    int y = text.top();
    for (const QString& line : lines) {
        painter->drawText(QRect(cell.left() + kMargin, y, width, metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop,
                          line);
        y += metrics.lineSpacing();
    }
    painter->restore();

    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = text;
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
    }
}
