#pragma once
// The mouse pointer of a player: hidden over the whole program while pages play, unless the
// settings keep it ("ShowCursor", or the switch "SHOWCURSOR"). A right click anywhere shows it
// again; right clicks go no further. Once shown the pointer stays.
#include <QObject>

class tPlayerCursor : public QObject {
public:
    explicit tPlayerCursor(bool hide);
    ~tPlayerCursor() override;  // shows the pointer again

    bool Hidden() const { return hidden_; }
    void Show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hidden_ = false;
};
