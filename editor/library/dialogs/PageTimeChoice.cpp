/*
 * Translates between a page time as one number and the pair of widgets that show it, so -1, 0 and
 * positive seconds survive a round trip through Show and Chosen.
 */
#include "editor/library/dialogs/PageTimeChoice.h"

#include <QComboBox>
#include <QSpinBox>

namespace PageTimeChoice {

void Setup(QComboBox* choice, QSpinBox* seconds)
{
    choice->clear();
    choice->addItems({QStringLiteral("Infinite "), QStringLiteral("Until media finishes"), QStringLiteral("Time in seconds:")});
    seconds->setRange(-1, 655350);
}

// For 0 or a negative time the spin edit keeps its old number, which Chosen ignores unless the
// third entry is picked.
void Show(QComboBox* choice, QSpinBox* seconds, int time)
{
    if (time < 0) {
        choice->setCurrentIndex(kInfinite);
    } else if (time > 0) {
        choice->setCurrentIndex(kTimeInSeconds);
        seconds->setValue(time);
    } else {
        choice->setCurrentIndex(kUntilMediaFinishes);
    }
    UpdateEnabled(choice, seconds);
}

void UpdateEnabled(const QComboBox* choice, QSpinBox* seconds)
{
    seconds->setEnabled(choice->currentIndex() == kTimeInSeconds);
}

int Chosen(const QComboBox* choice, const QSpinBox* seconds)
{
    switch (choice->currentIndex()) {
    case kInfinite:
        return -1;
    case kUntilMediaFinishes:
        return 0;
    default:
        return seconds->value();
    }
}

}  // namespace PageTimeChoice
