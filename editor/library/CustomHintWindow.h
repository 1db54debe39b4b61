#pragma once
#include <QString>
#include <QWidget>

// The editor's tooltip: a black window with white text centred in it, a 1-pixel edge of the
// window left out of its shape.
class TCustomHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit TCustomHintWindow(QWidget* parent = nullptr);

    // The window's size for a text wrapped at maxWidth: the text's measured size plus 10 pixels
    // across and 4 down.
    QRect CalcHintRect(int maxWidth, const QString& hint) const;
    // Shows the text in the given screen rectangle.
    void ActivateHint(const QRect& rect, const QString& hint);
    QString Hint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString hint_;
};

// Makes TCustomHintWindow the tooltip of every widget of the application (replacing Qt's own).
void InstallCustomHintWindow();
// The application's tooltip window while one was shown, else nullptr.
TCustomHintWindow* CurrentHintWindow();
