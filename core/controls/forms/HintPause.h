#pragma once
// How long a hint stays up, for the whole program: once set, every widget's hint hides after that
// many milliseconds (a widget with a duration of its own keeps it), however long its text.

// ms > 0 sets the pause; 0 or less returns hints to the toolkit's own timing.
void SetHintHidePause(int ms);
// The pause set, or 0 when none is.
int HintHidePause();
