/*
 * Draws a script's lines as rows and turns mouse, key and drag input into selection changes, tick
 * toggles and reordering. Selection, focus and status caches are keyed by line pointer, while the
 * shift anchor and the drop mark are row numbers, so a change to the script must be followed by
 * Refill. Painting runs from paintEvent through PaintRow to CellPicture, which works out a cell's
 * status when it is first needed and then reads it from the cache. The header is a separate widget
 * that reads the grid's start, scale and cell count as it paints.
 */
#include "scripteditor/scriptform/ScriptGrid.h"

#include "platform/gui/SystemColors.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

const char* const kRowsMime = "application/x-vorlane-script-rows";

QColor Bgr(platform::TColor colour)
{
    return platform::ToQColor(colour);
}

const QColor kCellSeparator = Bgr(0xD4D4D4);
const QColor kRowSeparator = Bgr(0xFFEFE3);
const QColor kDropLine = Bgr(0x0808FF);

}  // namespace

TScriptGrid::TScriptGrid(QWidget* parent)
    : QAbstractScrollArea(parent), header_(new TScriptGridHeader(this))
{
    setObjectName(QStringLiteral("vtSchedules"));
    // The top margin keeps a strip free above the viewport, where resizeEvent places the header;
    // without it the header would cover the first row.
    setViewportMargins(0, kHeaderHeight, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt no longer erases the viewport before painting, so paintEvent has to fill the whole dirty
    // area itself, including the space below the last row.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    displayStart_ = StartOfWeek(QDateTime::currentDateTime());
    BuildCellPictures();
}

TScriptGrid::~TScriptGrid() = default;

void TScriptGrid::SetScript(tVorlaneScript* script)
{
    // Another script's lines share nothing with the rows shown so far.
    if (script != script_) {
        selected_.clear();
        focused_ = nullptr;
        anchorRow_ = -1;
        statuses_.clear();
        dayChanges_.clear();
    }
    script_ = script;
    Refill();
}

void TScriptGrid::Refill()
{
    // Selection and focus are kept by line, so they follow lines that moved and drop lines
    // that went.
    QSet<const TVorlaneScriptLine*> present;
    for (int i = 0; i < RowCount(); ++i)
        present.insert(LineAt(i));
    selected_.intersect(present);
    if (!present.contains(focused_))
        focused_ = nullptr;
    // The keys are compared by address and not dereferenced, so entries of lines that were already
    // deleted can be dropped here. erase returns the next entry, which keeps the iterator usable.
    for (auto it = statuses_.begin(); it != statuses_.end();)
        it = present.contains(it.key()) ? std::next(it) : statuses_.erase(it);
    for (auto it = dayChanges_.begin(); it != dayChanges_.end();)
        it = present.contains(it.key()) ? std::next(it) : dayChanges_.erase(it);
    if (dropRow_ >= RowCount())
        dropRow_ = -1;
    UpdateScrollBars();
    viewport()->update();
}

int TScriptGrid::RowCount() const
{
    return script_ ? script_->Count() : 0;
}

TVorlaneScriptLine* TScriptGrid::LineAt(int row) const
{
    return script_ && row >= 0 && row < script_->Count() ? script_->GetLine(row) : nullptr;
}

int TScriptGrid::RowOf(const TVorlaneScriptLine* line) const
{
    if (!line)
        return -1;
    for (int i = 0; i < RowCount(); ++i) {
        if (LineAt(i) == line)
            return i;
    }
    return -1;
}

int TScriptGrid::RowAt(int y) const
{
    // Integer division rounds towards zero, so without this test y = -5 at scroll position 0 would
    // give -5 / 35 = 0 and count as the first row.
    if (y < 0)
        return -1;
    const int row = (y + verticalScrollBar()->value()) / rowHeight_;
    return row < RowCount() ? row : -1;
}

QRect TScriptGrid::RowRect(int row) const
{
    return QRect(0, row * rowHeight_ - verticalScrollBar()->value(), viewport()->width(), rowHeight_);
}

QList<int> TScriptGrid::SelectedRows() const
{
    // The set has no order of its own, so the script is walked from the top to give ascending
    // rows. DropSelectedOn relies on that order.
    QList<int> rows;
    for (int i = 0; i < RowCount(); ++i) {
        if (selected_.contains(LineAt(i)))
            rows << i;
    }
    return rows;
}

QList<TVorlaneScriptLine*> TScriptGrid::SelectedLines() const
{
    QList<TVorlaneScriptLine*> lines;
    for (int row : SelectedRows())
        lines << LineAt(row);
    return lines;
}

// Rows outside the script are skipped, and the first valid one takes the focus through
// SelectLines.
void TScriptGrid::SelectRows(const QList<int>& rows)
{
    QList<TVorlaneScriptLine*> lines;
    for (int row : rows) {
        if (TVorlaneScriptLine* line = LineAt(row))
            lines << line;
    }
    SelectLines(lines);
}

void TScriptGrid::SelectLines(const QList<TVorlaneScriptLine*>& lines)
{
    selected_.clear();
    for (TVorlaneScriptLine* line : lines)
        selected_.insert(line);
    // An empty list clears the selection but leaves the focus where it was, so the arrow keys
    // carry on from that row. The anchor follows the focus and becomes -1 when no line has it.
    focused_ = lines.isEmpty() ? focused_ : lines.first();
    anchorRow_ = RowOf(focused_);
    viewport()->update();
    emit selectionChanged();
}

// Leaves focus and anchor alone, so a later shift click still measures from the earlier anchor.
void TScriptGrid::SelectAll()
{
    for (int i = 0; i < RowCount(); ++i)
        selected_.insert(LineAt(i));
    viewport()->update();
    emit selectionChanged();
}

void TScriptGrid::SetFocusedRow(int row)
{
    // A row outside the script gives a null line, which clears the focus.
    focused_ = LineAt(row);
    viewport()->update();
}

void TScriptGrid::SetRowHeight(int height)
{
    // A minimum of 2 keeps the divisions by rowHeight_ valid and leaves one pixel of cell picture
    // above the row's separator. The pictures are as tall as the rows, so they are rebuilt with
    // them.
    rowHeight_ = std::max(2, height);
    BuildCellPictures();
    UpdateScrollBars();
    viewport()->update();
}

void TScriptGrid::SetDisplayStart(const QDateTime& start)
{
    if (start == displayStart_)
        return;
    displayStart_ = start;
    InvalidateCells();
}

void TScriptGrid::SetScale(tTimeScale scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    InvalidateCells();
}

int TScriptGrid::TimelineCells() const
{
    const int width = viewport()->width() - TimelineLeft();
    // Rounds up so that a cut-off cell at the right edge is still drawn: 520 pixels give (520 +
    // 24) / 25 = 21 cells, the last showing 20 of its 25 pixels.
    return width <= 0 ? 0 : (width + kTimelineCellWidth - 1) / kTimelineCellWidth;
}

void TScriptGrid::InvalidateStatus()
{
    // InvalidateCells keeps these answers because they belong to a line and a date, not to a cell.
    // A changed timing makes them stale, so they are cleared here first.
    dayChanges_.clear();
    InvalidateCells();
}

void TScriptGrid::InvalidateCells()
{
    // Statuses and moments are indexed by cell number, and a number means another moment once the
    // start or the scale changes, so they must be dropped together.
    cellStarts_.clear();
    cellMiddles_.clear();
    statuses_.clear();
    viewport()->update();
    header_->update();
}

// Returns an index into cellPictures_; an unknown row or a negative cell gets 2, the plain
// unselected grey. Selection is added after the cache look-up, so selecting a row needs no status
// worked out again: status 2 gives 4, or 5 when selected.
int TScriptGrid::CellPicture(int row, int cell)
{
    TVorlaneScriptLine* line = LineAt(row);
    if (!line || cell < 0)
        return 2;
    QVector<qint8>& cached = statuses_[line];
    // -1 marks a cell whose status is not worked out yet, so a higher cell number can extend the
    // list without filling the cells before it.
    if (cached.size() <= cell)
        cached.resize(cell + 1, qint8(-1));
    if (cached[cell] < 0) {
        const QDateTime& start = CellMoment(cell, false);
        if (scale_ == tTimeScale::Month) {
            // Whether the line changes during the day is kept by date, so moving the display by a
            // few hours reuses that answer while the status is worked out again for the cell's new
            // moment.
            QHash<QDate, bool>& days = dayChanges_[line];
            auto day = days.constFind(start.date());
            if (day == days.constEnd())
                day = days.insert(start.date(), LineChangesDuringDay(*line, start.date()));
            cached[cell] = qint8(LineStatusOfDay(*line, CellMoment(cell, true), *day));
        } else {
            cached[cell] = qint8(LineStatusInPeriod(*line, false, start));
        }
    }
    return 2 * cached[cell] + (selected_.contains(line) ? 1 : 0);
}

// Both lists grow together and in order, so entry k of either belongs to cell k. The reference
// points into a list: it must not be kept past InvalidateCells or a call for a higher cell, which
// may move the entries.
const QDateTime& TScriptGrid::CellMoment(int cell, bool halfDayLater)
{
    while (cellStarts_.size() <= cell) {
        const QDateTime start = TimelineCellStart(displayStart_, scale_, int(cellStarts_.size()));
        cellStarts_.append(start);
        cellMiddles_.append(start.addSecs(12 * 3600));
    }
    return halfDayLater ? cellMiddles_[cell] : cellStarts_[cell];
}

void TScriptGrid::SetDropRow(int row)
{
    // Drag moves arrive far more often than the row changes; this test saves the repaint in
    // between.
    if (row == dropRow_)
        return;
    dropRow_ = row;
    viewport()->update();
}

bool TScriptGrid::DropSelectedOn(int row)
{
    TVorlaneScriptLine* target = LineAt(row);
    // A target inside the selection would be extracted with it, leaving no line to insert before.
    if (!script_ || !target || selected_.contains(target) || selected_.isEmpty())
        return false;
    const QList<int> rows = SelectedRows();
    std::vector<std::unique_ptr<TVorlaneScriptLine>> moving;
    // Lines are taken from the bottom up, so an extraction does not shift the rows still to be
    // taken, and put in at the front to keep their order. With A B C D, A and C selected and D the
    // target, rows 2 and 0 go out and B D remain.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        moving.insert(moving.begin(), script_->Extract(*it));
    // Loading keeps the lines' added times: a move is not an addition.
    const bool loading = script_->Loading;
    script_->Loading = true;
    // The target moved up when lines above it were taken, so its row is looked up again. In the
    // example D is now row 1, A goes in at 1 and C at 2, giving B A C D.
    int at = RowOf(target);
    for (auto& line : moving)
        script_->InsertLine(at++, std::move(line));
    script_->Loading = loading;
    // Refill has to wait until the lines are back in the script; run earlier, it would drop them
    // from the selection as gone.
    Refill();
    emit rowsMoved();
    emit selectionChanged();
    return true;
}

void TScriptGrid::UpdateScrollBars()
{
    const int content = RowCount() * rowHeight_;
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(rowHeight_);
    // Twenty rows of 35 pixels in a viewport of 400 give a range of 0 to 300, which brings the
    // last row just to the bottom edge. Rows that fit give 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, content - page));
}

void TScriptGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    // The header is a child of the grid, not of the viewport, so it stays put while rows scroll.
    // Sharing the viewport's left edge and width keeps its cells above those of the rows.
    header_->setGeometry(area.left(), area.top() - kHeaderHeight, area.width(), kHeaderHeight);
    UpdateScrollBars();
}

void TScriptGrid::scrollContentsBy(int, int dy)
{
    // Shifts the pixels already drawn, so paintEvent has just the newly exposed strip to fill. The
    // timeline is cut to the viewport's width and does not scroll sideways, so the horizontal
    // distance is ignored.
    viewport()->scroll(0, dy);
}

void TScriptGrid::BuildCellPictures()
{
    struct Fill {
        platform::TColor top, bottom;
    };
    // The order must match CellPicture: even entries are unselected and odd ones selected, in
    // pairs for status 0 (green), 1 (grey) and 2 (grey running down into green).
    static constexpr Fill kFills[6] = {{0x00A000, 0x004000}, {0x00D000, 0x007000}, {0xF0F0F0, 0xF0F0F0},
                                       {0xC0C0C0, 0xC0C0C0}, {0xF0F0F0, 0x00A000}, {0xC0C0C0, 0x00B000}};
    // One pixel less than the row leaves its bottom line to the separator.
    const int h = std::max(1, rowHeight_ - 1);
    for (int i = 0; i < 6; ++i) {
        QPixmap picture(kTimelineCellWidth, h);
        QPainter p(&picture);
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, Bgr(kFills[i].top));
        gradient.setColorAt(1, Bgr(kFills[i].bottom));
        p.fillRect(picture.rect(), gradient);
        cellPictures_[size_t(i)] = picture;
    }
}

void TScriptGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const int width = viewport()->width();
    painter.fillRect(dirty, palette().base());
    const int offset = verticalScrollBar()->value();
    // With 35-pixel rows, scroll position 50 and a dirty strip from 0 to 99, this gives rows 50 /
    // 35 = 1 to 149 / 35 = 4. Without rows, last becomes -1 and painting ends after the
    // background.
    const int first = std::max(0, (dirty.top() + offset) / rowHeight_);
    const int last = std::min(RowCount() - 1, (dirty.bottom() + offset) / rowHeight_);
    for (int row = first; row <= last; ++row)
        PaintRow(painter, row, row * rowHeight_ - offset, width);
    if (last < first)
        return;
    // The cells' right edges run through every row: one line each for all the rows drawn.
    const int top = first * rowHeight_ - offset;
    const int bottom = (last + 1) * rowHeight_ - offset - 1;
    painter.setPen(kCellSeparator);
    const int cells = TimelineCells();
    for (int k = 0; k < cells; ++k) {
        const int x = TimelineLeft() + (k + 1) * kTimelineCellWidth - 1;
        painter.drawLine(x, top, x, bottom);
    }
    // Marks over the cells: the drop row and the focused row.
    for (int row = first; row <= last; ++row) {
        const int rowTop = row * rowHeight_ - offset;
        // The mark lies on the top edge of the drop row because DropSelectedOn inserts before that
        // line.
        if (row == dropRow_) {
            painter.setPen(Qt::red);
            painter.drawLine(0, rowTop, width - 1, rowTop);
            painter.setPen(kDropLine);
            painter.drawLine(0, rowTop + 1, width - 1, rowTop + 1);
        }
        if (LineAt(row) == focused_ && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.rect = QRect(0, rowTop, width, rowHeight_);
            focus.state = QStyle::State_KeyboardFocusChange;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void TScriptGrid::PaintRow(QPainter& painter, int row, int top, int width)
{
    // The row must exist, as the line is used without a null test; paintEvent limits its loop to
    // the script's rows.
    TVorlaneScriptLine* line = LineAt(row);
    const bool selected = selected_.contains(line);
    const int bottom = top + rowHeight_ - 1;
    const QRect textCells(0, top, TimelineLeft(), rowHeight_);
    if (selected)
        painter.fillRect(textCells, palette().highlight());

    // Tick box, picture and text.
    QStyleOptionButton tick;
    tick.rect = QRect(5, top + (rowHeight_ - kTickSize) / 2, kTickSize, kTickSize);
    tick.state = QStyle::State_Enabled | (line->Enabled ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &tick, &painter, this);
    // Without a callback the text and duration stay empty, while tick box and timeline are still
    // drawn. The callback runs at each repaint of the row, so a slow one slows scrolling.
    const tRowDisplay shown = RowDisplay ? RowDisplay(*line) : tRowDisplay{};
    int textLeft = 30;
    if (!shown.Picture.isNull()) {
        painter.drawPixmap(25, top + 1, shown.Picture);
        // The picture is drawn unscaled from x = 25: one 32 pixels wide ends at 57 and the text
        // starts at 62, which leaves it 180 - 62 - 2 = 116 pixels before it is elided.
        textLeft = 30 + shown.Picture.width();
    }
    painter.setPen(selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    const QRect textRect(textLeft, top, kDisplayWidth - textLeft - 2, rowHeight_);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(shown.Text, Qt::ElideRight, textRect.width()));
    painter.drawText(QRect(kDisplayWidth, top, kDurationWidth - 5, rowHeight_),
                     Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shown.Duration);

    // Timeline (the cells' right edges are drawn for all rows at once, after them).
    const int cells = TimelineCells();
    for (int k = 0; k < cells; ++k)
        painter.drawPixmap(TimelineLeft() + k * kTimelineCellWidth, top, cellPictures_[size_t(CellPicture(row, k))]);
    painter.setPen(kRowSeparator);
    painter.drawLine(0, bottom, TimelineLeft() - 1, bottom);
    painter.setPen(kCellSeparator);
    painter.drawLine(TimelineLeft(), bottom, width - 1, bottom);
}

void TScriptGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPoint at = event->position().toPoint();
    const int row = RowAt(at.y());
    pressAt_ = at;
    pressOnSelected_ = false;
    if (row < 0) {
        // A plain press below the last row clears the selection; with Ctrl or Shift held it is
        // kept.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            SelectLines({});
        return;
    }
    TVorlaneScriptLine* line = LineAt(row);
    const QRect rect = RowRect(row);
    // The area that reacts runs from x = 0 to 27, wider than the box drawn from 5 to 19, but it is
    // no taller than the box.
    const QRect tickArea(0, rect.top() + (rowHeight_ - kTickSize) / 2, kTickSize + 8 + 5, kTickSize);
    if (event->button() == Qt::LeftButton && tickArea.contains(at)) {
        line->Enabled = !line->Enabled;
        // The other lines' cached results stay valid, so just this line's are dropped. Returning
        // early leaves selection, focus and anchor as they were.
        statuses_.remove(line);
        dayChanges_.remove(line);
        viewport()->update();
        emit enabledToggled();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (selected_.contains(line))
            selected_.remove(line);
        else
            selected_.insert(line);
        // Set even when the click has just deselected the row, so a following shift click measures
        // from here.
        anchorRow_ = row;
    } else if ((event->modifiers() & Qt::ShiftModifier) && anchorRow_ >= 0) {
        // The anchor stays put, so repeated shift clicks stretch or shrink one range: from anchor
        // 4, a click on row 1 selects 1 to 4, and a click on row 6 then selects 4 to 6.
        selected_.clear();
        for (int i = std::min(anchorRow_, row); i <= std::max(anchorRow_, row); ++i)
            selected_.insert(LineAt(i));
    } else if (selected_.contains(line) && event->button() == Qt::LeftButton) {
        // A press on the selection may start a drag of all of it; a plain click selects the row alone.
        pressOnSelected_ = true;
    } else {
        selected_ = {line};
        anchorRow_ = row;
    }
    focused_ = line;
    viewport()->update();
    emit selectionChanged();
}

void TScriptGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || selected_.isEmpty())
        return;
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so that a release arriving afterwards does not narrow the
    // dragged selection to one row.
    pressOnSelected_ = false;
    StartDrag();
}

void TScriptGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressOnSelected_) {
        // The row under the release counts, which can be a neighbour of the one pressed. A release
        // below the last row keeps the whole selection.
        const int row = RowAt(event->position().toPoint().y());
        if (TVorlaneScriptLine* line = LineAt(row)) {
            selected_ = {line};
            anchorRow_ = row;
            viewport()->update();
            emit selectionChanged();
        }
    }
    pressOnSelected_ = false;
}

void TScriptGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (RowAt(event->position().toPoint().y()) >= 0)
        emit editRequested();
}

void TScriptGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit editRequested();
        return;
    case Qt::Key_Delete:
        emit deleteRequested();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (RowCount() == 0)
            return;
        // This is -1 when no line has the focus: Down then gives 0, and Up gives -2, which is
        // clamped to 0, so both start at the first row. An empty grid had to return above, since
        // clamp needs an upper limit that is not below the lower one.
        const int from = FocusedRow();
        SelectRows({std::clamp(from + (event->key() == Qt::Key_Up ? -1 : 1), 0, RowCount() - 1)});
        return;
    }
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TScriptGrid::StartDrag()
{
    auto* data = new QMimeData;
    // The payload is this grid's address as decimal text, used for comparison in IsOwnDrag and not
    // turned back into a pointer. What moves is the selection at the time of the drop.
    data->setData(QString::fromLatin1(kRowsMime), QByteArray::number(qulonglong(quintptr(this))));
    QDrag drag(this);
    drag.setMimeData(data);
    // exec returns when the drag has ended, and this grid's own drag events are handled meanwhile,
    // so dropEvent has already moved the lines by then. The call after it removes a mark that a
    // cancelled drag may leave.
    drag.exec(Qt::MoveAction);
    SetDropRow(-1);
}

bool TScriptGrid::IsOwnDrag(const QMimeData* data) const
{
    // Data without this format reads as an empty array and another grid's carries a different
    // address, so neither matches.
    return data && data->data(QString::fromLatin1(kRowsMime)) == QByteArray::number(qulonglong(quintptr(this)));
}

void TScriptGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (IsOwnDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TScriptGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (!IsOwnDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Below the last row this is -1: the mark disappears, but the drag stays accepted and a drop
    // there moves nothing.
    SetDropRow(RowAt(event->position().toPoint().y()));
    event->acceptProposedAction();
}

void TScriptGrid::dragLeaveEvent(QDragLeaveEvent*)
{
    SetDropRow(-1);
}

void TScriptGrid::dropEvent(QDropEvent* event)
{
    const int row = RowAt(event->position().toPoint().y());
    SetDropRow(-1);
    if (!IsOwnDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // The lines move here, on the receiving side, which is why StartDrag does not look at the
    // result of exec.
    DropSelectedOn(row);
    event->acceptProposedAction();
}

TScriptGridHeader::TScriptGridHeader(TScriptGrid* grid) : QWidget(grid), grid_(grid)
{
    setObjectName(QStringLiteral("vtSchedulesHeader"));
}

void TScriptGridHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor face = platform::ToQColor(platform::clBtnFace);
    const QColor shadow = platform::ToQColor(platform::clBtnShadow);
    // The gradient ends halfway between the two colours, averaged per channel: 240 and 160 give
    // 200.
    const QColor mixed((face.red() + shadow.red()) / 2, (face.green() + shadow.green()) / 2,
                       (face.blue() + shadow.blue()) / 2);
    const int h = height();
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, face);
    gradient.setColorAt(1, mixed);
    p.fillRect(rect(), gradient);
    p.setPen(palette().color(QPalette::ButtonText));
    // These are the widths PaintRow uses, so the captions stand above their columns.
    const struct {
        int left, width;
        const char* caption;
        Qt::Alignment align;
    } fixed[] = {{0, TScriptGrid::kDisplayWidth, "Display", Qt::AlignLeft},
                 {TScriptGrid::kDisplayWidth, TScriptGrid::kDurationWidth, "Duration", Qt::AlignRight}};
    for (const auto& c : fixed) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(QRect(c.left + 5, 0, c.width - 10, h), c.align | Qt::AlignVCenter, QString::fromLatin1(c.caption));
        p.setPen(shadow);
        p.drawLine(c.left + c.width - 1, 0, c.left + c.width - 1, h - 1);
    }

    // The timeline's bands: groups above, one caption per cell below, weekends darker.
    const int left = grid_->TimelineLeft();
    const int cells = grid_->TimelineCells();
    const int band = 16;
    const QDateTime start = grid_->DisplayStart();
    const tTimeScale scale = grid_->Scale();
    const QColor weekend = face.darker(130);
    for (int k = 0; k < cells; ++k) {
        const QRect cell(left + k * kTimelineCellWidth, band, kTimelineCellWidth, h - band);
        if (TimelineCellIsWeekend(start, scale, k))
            p.fillRect(cell, weekend);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(cell, Qt::AlignCenter, TimelineCellCaption(start, scale, k));
        p.setPen(shadow);
        p.drawLine(cell.right(), band, cell.right(), h - 1);
    }
    // An hour's caption must fit its four cells: the upper band's font shrinks until it does.
    QFont bandFont = p.font();
    const int room = 4 * kTimelineCellWidth - 4;
    const int wanted = p.fontMetrics().horizontalAdvance(QStringLiteral(" Mmm 0000 at 00:00"));
    // Four cells leave 4 * 25 - 4 = 96 pixels. A 9-point font that needs 120 shrinks to 9 * 96 /
    // 120 = 7.2 points; at the floor of 6 points a caption still too long is elided.
    if (scale == tTimeScale::Day && wanted > room) {
        // pointSizeF is -1 for a font whose size was set in pixels, so such a font is scaled by
        // its pixel size.
        if (bandFont.pointSizeF() > 0)
            bandFont.setPointSizeF(std::max(6.0, bandFont.pointSizeF() * room / wanted));
        else
            bandFont.setPixelSize(std::max(8, bandFont.pixelSize() * room / wanted));
    }
    p.save();
    p.setFont(bandFont);
    // A group's count runs to the end of its hour or month, so the last one can reach past the
    // final cell and is cut off by the widget's edge.
    for (const tTimelineGroup& group : TimelineGroups(start, scale, cells)) {
        const QRect rect(left + group.FirstCell * kTimelineCellWidth, 0, group.CellCount * kTimelineCellWidth, band);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect.adjusted(0, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(group.Caption, Qt::ElideRight, rect.width() - 2));
        p.setPen(shadow);
        p.drawLine(rect.right(), 0, rect.right(), band - 1);
    }
    p.restore();
    p.setPen(shadow);
    p.drawLine(left, band, width() - 1, band);
    p.drawLine(0, h - 1, width() - 1, h - 1);
}
