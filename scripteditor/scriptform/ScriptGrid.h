#pragma once
// The script edit form's grid: one row per line of a script, in script order, with the line's
// tick box, picture and text, its duration, and a timeline of 25-pixel cells showing when the
// line is active. Only the rows in view are drawn, so a long script scrolls as fast as a short one.
#include "scripteditor/scriptform/ScriptTimeline.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QVector>

#include <array>
#include <functional>

class QMimeData;
class tVorlaneScript;
class TVorlaneScriptLine;
class TScriptGridHeader;

class TScriptGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kDisplayWidth = 180;
    static constexpr int kDurationWidth = 100;
    static constexpr int kHeaderHeight = 32;
    static constexpr int kTickSize = 15;

    explicit TScriptGrid(QWidget* parent = nullptr);
    ~TScriptGrid() override;

    // What the "Display" and "Duration" columns show for a line.
    struct tRowDisplay {
        QString Text;
        QPixmap Picture;
        QString Duration;
    };
    std::function<tRowDisplay(const TVorlaneScriptLine& line)> RowDisplay;

    // The rows follow the script's lines; call Refill after lines were added, removed or moved.
    void SetScript(tVorlaneScript* script);
    void Refill();
    int RowCount() const;
    TVorlaneScriptLine* LineAt(int row) const;
    int RowOf(const TVorlaneScriptLine* line) const;
    int RowAt(int y) const;  // viewport y; -1 below the last row
    QRect RowRect(int row) const;  // in viewport coordinates

    // Selection, in row order.
    QList<int> SelectedRows() const;
    QList<TVorlaneScriptLine*> SelectedLines() const;
    bool IsSelected(const TVorlaneScriptLine* line) const { return selected_.contains(line); }
    void SelectRows(const QList<int>& rows);
    void SelectLines(const QList<TVorlaneScriptLine*>& lines);
    void SelectAll();
    int FocusedRow() const { return RowOf(focused_); }
    void SetFocusedRow(int row);

    void SetRowHeight(int height);
    int RowHeight() const { return rowHeight_; }
    void SetDisplayStart(const QDateTime& start);
    QDateTime DisplayStart() const { return displayStart_; }
    void SetScale(tTimeScale scale);
    tTimeScale Scale() const { return scale_; }
    // The timeline's width in whole or part cells.
    int TimelineCells() const;
    int TimelineLeft() const { return kDisplayWidth + kDurationWidth; }
    // The picture a timeline cell shows: 2 x status + 1 when selected (statuses cached until the
    // display, the scale or a line changes).
    int CellPicture(int row, int cell);
    // Forgets the cached statuses (after a line's timing changed).
    void InvalidateStatus();
    // Forgets what depends on the display start only.
    void InvalidateCells();

    // The drop target while rows are dragged; -1 when none.
    int DropRow() const { return dropRow_; }
    void SetDropRow(int row);
    // Moves the selected lines before the line of row (no change when row is one of them).
    // True when something moved.
    bool DropSelectedOn(int row);

    TScriptGridHeader* Header() const { return header_; }

signals:
    void selectionChanged();
    void enabledToggled();
    void editRequested();
    void deleteRequested();
    void rowsMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void UpdateScrollBars();
    void BuildCellPictures();
    void PaintRow(QPainter& painter, int row, int top, int width);
    bool IsOwnDrag(const QMimeData* data) const;
    void StartDrag();

    tVorlaneScript* script_ = nullptr;
    TScriptGridHeader* header_;
    QSet<const TVorlaneScriptLine*> selected_;
    const TVorlaneScriptLine* focused_ = nullptr;
    int anchorRow_ = -1;
    int rowHeight_ = 35;
    QDateTime displayStart_;
    tTimeScale scale_ = tTimeScale::Month;
    std::array<QPixmap, 6> cellPictures_;
    QHash<const TVorlaneScriptLine*, QVector<qint8>> statuses_;
    // The cells' start moments (and, on the "Month" scale, those 12 hours later) for the display
    // start, shared by every row; time zone look-ups are the costly part of a moment.
    const QDateTime& CellMoment(int cell, bool halfDayLater);
    QVector<QDateTime> cellStarts_;
    QVector<QDateTime> cellMiddles_;
    // Whether a line changes during a day, kept while the display moves in time.
    QHash<const TVorlaneScriptLine*, QHash<QDate, bool>> dayChanges_;
    int dropRow_ = -1;
    QPoint pressAt_;
    bool pressOnSelected_ = false;
};

// The grid's header: "Display" and "Duration" over a gradient, and the timeline's two bands.
class TScriptGridHeader : public QWidget {
    Q_OBJECT
public:
    explicit TScriptGridHeader(TScriptGrid* grid);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TScriptGrid* grid_;
};
