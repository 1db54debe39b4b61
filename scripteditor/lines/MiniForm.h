#pragma once
// A dialog whose minimise command minimises the whole program rather than the dialog alone, and
// whose restoring brings the whole program back.
#include <QDialog>
#include <QList>
#include <QPointer>

class tMiniForm : public QDialog {
    Q_OBJECT
public:
    explicit tMiniForm(QWidget* owner = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    QList<QPointer<QWidget>> minimised_;
    bool following_ = false;  // minimising or restoring the others
};
