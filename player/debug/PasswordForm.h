#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;
class QTimer;

// The prompt that guards the engineer screen. Enter accepts when the typed text equals the
// password without regard to case and does nothing otherwise; Escape cancels, and so does
// leaving the prompt unanswered for the time-out.
class TfrmPassword : public QDialog {
public:
    explicit TfrmPassword(const QString& password, QWidget* parent = nullptr, int timeoutMs = 30000);

    QLineEdit* edPassword = nullptr;
    QTimer* tmr = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_password;
};
