#include "player/debug/PasswordForm.h"

#include "player/AppSettings.h"
#include "platform/gui/Stacking.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

TfrmPassword::TfrmPassword(const QString& password, QWidget* parent, int timeoutMs)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_password(password)
{
    setObjectName(QStringLiteral("frmPassword"));
    // Over the engineer's cover, which keeps the display (and its panels) under both.
    platform::SetStackLayer(this, platform::tStackLayer::PageDialog);
    setFixedSize(457, 203);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setGeometry(78, 120, 300, 24);
    tmr = new QTimer(this);
    tmr->setSingleShot(true);
    tmr->setInterval(timeoutMs);
    connect(tmr, &QTimer::timeout, this, &QDialog::reject);
}

void TfrmPassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The debug window stays on top: over the prompt it would hide it, and it shows the log to
    // whoever stands at the screen. The engineer screen opens it again when asked.
    if (tAppSettings* settings = AppSettings())
        settings->FreeDebugWindow();
    edPassword->setFocus();
    tmr->start();
}

void TfrmPassword::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (edPassword->text().compare(m_password, Qt::CaseInsensitive) == 0)
            accept();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfrmPassword::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRadialGradient gradient(rect().center(), width() / 2.0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::black);
    p.fillRect(rect(), Qt::black);
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    p.drawEllipse(rect());
    QFont font(QStringLiteral("Arial"), 16, QFont::Bold);
    p.setFont(font);
    const auto label = [&](const QString& text, int y) {
        // Each line twice, 2 pixels apart, the first as its shadow. The lines lie on the light
        // middle of the gradient: black on a grey shadow reads there.
        p.setPen(QColor(128, 128, 128));
        p.drawText(QRect(2, y + 2, width(), 30), Qt::AlignHCenter, text);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y, width(), 30), Qt::AlignHCenter, text);
    };
    label(QStringLiteral("Enter Password"), 40);
    font.setPointSize(11);
    p.setFont(font);
    label(QStringLiteral("or Press ESC to Cancel"), 75);
}
