#pragma once
// How the dialogs that make a page let the user choose its page time: a list of three entries and
// a spin edit for the seconds, which only the third entry uses.
class QComboBox;
class QSpinBox;

namespace PageTimeChoice {

// Entries of the list.
enum { kInfinite = 0, kUntilMediaFinishes = 1, kTimeInSeconds = 2 };

// Fills the list with its three entries and gives the spin edit its range (-1 to 655350).
void Setup(QComboBox* choice, QSpinBox* seconds);
// Shows a page time: below 0 infinite, 0 until the media finish, otherwise the seconds.
void Show(QComboBox* choice, QSpinBox* seconds, int time);
// The spin edit is enabled only for "Time in seconds:".
void UpdateEnabled(const QComboBox* choice, QSpinBox* seconds);
// The page time chosen: -1, 0 or the spin edit's value.
int Chosen(const QComboBox* choice, const QSpinBox* seconds);

}  // namespace PageTimeChoice
