#pragma once
// A dialog whose minimise command minimises the whole program rather than the dialog alone, and
// whose restoring (or any of the program's windows restored) brings the whole program back.
#include <QDialog>

class tMiniForm : public QDialog {
    Q_OBJECT
public:
    explicit tMiniForm(QWidget* owner = nullptr);

protected:
    void changeEvent(QEvent* event) override;
};
