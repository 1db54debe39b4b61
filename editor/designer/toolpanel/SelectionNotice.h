#pragma once
// The notice that covers an item panel unless exactly one item is selected: "No item has been
// selected." or "<n> objects are selected.", and for panels that do not apply to the selected
// item's kind, a notice of their own ("Cropping not available for selection").
#include <QFrame>

class QLabel;

class tSelectionNotice : public QFrame {
public:
    explicit tSelectionNotice(QWidget* covered);

    // 0 none, 1 one, 2 many: the notice shows unless exactly one item is selected.
    void ShowSelectionState(int state, int count);
    // Shows text over the panel although one item is selected; an empty text hides it again.
    void ShowNotSupported(const QString& text);
    QString Text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
};
