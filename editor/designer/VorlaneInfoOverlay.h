#pragma once
// The designer's hover information: while the pointer rests on an item of the design surface, the
// item's icon shows in its top-left corner and a strip along its bottom edge names the item (and
// its media file), a short delay after the pointer came onto it. Two controls on the surface that
// let the mouse through; the overlay owns them.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;
class tDisplayItem;
class tTransparentImagePanel;
class tTransparentOverlayLabel;
struct TImageList;

// The index of an item's icon in the designer's item icon list: typed text 0; text file and text
// from an external source 1; media by kind: picture and GIF 2, sound 3, video and FLV 4, Flash 5,
// QuickTime 6, plug-in 7, web page 8, shape 10, anything else 9.
int ItemIconIndex(const tDisplayItem& item);

// The strip's text for an item: its name unless that is blank, then " [" media file "]" for a
// media item that names a file.
QString ItemOverlayText(const tDisplayItem& item);

class tInfoOverlay {
public:
    static constexpr int kDelayMs = 400;
    static constexpr int kStripHeight = 20;
    static constexpr int kIconSize = 32;

    // imageList: the item icons (not owned; may be null); surface: the parent of the controls.
    tInfoOverlay(const TImageList* imageList, QWidget* surface);
    ~tInfoOverlay();
    tInfoOverlay(const tInfoOverlay&) = delete;
    tInfoOverlay& operator=(const tInfoOverlay&) = delete;

    // Places the overlay over an item's rectangle (edges in surface pixels, right = left + width)
    // and, with start, arms the delay. The same place and text again leave a running delay alone;
    // anything else hides the overlay first.
    void ShowAt(int left, int top, int right, int bottom, bool start, const QString& text);
    // The icon panel shows an icon at 32 x 32 on white.
    void ShowIconHandle(const QImage& icon);
    // The icon panel shows one picture of the image list; nothing for an index outside it.
    void ShowListIcon(int index);
    void SetText(const QString& text);
    void Hide();
    // The delay's end: the label and the icon show.
    void Reveal();
    // Icon, then label, above the item controls.
    void BringToFront();

    // What the designer does while the pointer rests on an item: the item's icon (a plug-in's own,
    // a placeholder for one not installed), its text, and ShowAt over its rectangle.
    void ShowItem(const tDisplayItem& item);

    tTransparentOverlayLabel* Label() const;
    tTransparentImagePanel* IconPanel() const;
    QTimer& Timer() { return timer_; }

private:
    // Parented to the surface and freed here, unless the surface went first.
    QPointer<QWidget> label_;
    QPointer<QWidget> icon_;
    const TImageList* imageList_;
    QTimer timer_;
};
