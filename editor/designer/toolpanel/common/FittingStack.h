#pragma once
// A notebook of the tool panel that asks for the height of the page it shows. A stacked widget
// asks for the height of its tallest page, whichever it shows (for its height at a given width,
// of every page, hidden controls aside); a panel that fits itself to its controls would keep that
// height for every kind of item, grey below a short page, and a height that depended on which
// controls the pages it does not show last had.
#include <QStackedWidget>

class tFittingStack : public QStackedWidget {
public:
    explicit tFittingStack(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    void FitToCurrent();
};
