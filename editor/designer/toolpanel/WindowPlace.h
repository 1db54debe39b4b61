#pragma once
// Where the designer's tool windows stand at their default places: the places the tool panel gives
// them while their user has chosen none, clear of one another. (A place chosen, and every window
// once it stands, is kept by platform::tKeptPlace: whole in the work area, and moved only when it
// would not stand whole.)
#include <QRect>

#include <vector>

// Where a window whose frame covers outer goes to stand whole inside work (its top left corner kept
// when it is larger) and clear of every rectangle of avoid: the nearest such place, a move sideways
// before one up or down at equal distance. Whole but not clear when the screen has no such place.
QRect PlaceWholeAndClear(QRect outer, const QRect& work, const std::vector<QRect>& avoid);
