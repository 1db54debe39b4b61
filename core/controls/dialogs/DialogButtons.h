#pragma once

#include <QString>

#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

// The OK and Cancel pair at the right end of a dialog's bottom row.
struct tOkCancelButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// Appends OK, the dialog's default button, and then Cancel to row, as children of parent. OK runs
// onOk, which checks what was entered and closes the dialog itself; Cancel closes it with
// cancelResult, and on a Vorlane form Escape clicks it. Whatever stands before the pair (buttons
// at the left, a stretch) the dialog adds to the row first.
tOkCancelButtons AddOkCancelButtons(QBoxLayout* row, QWidget* parent, QDialog* dialog, std::function<void()> onOk,
                                    int cancelResult, const QString& okCaption = QStringLiteral("&OK"),
                                    const QString& cancelCaption = QStringLiteral("&Cancel"));
