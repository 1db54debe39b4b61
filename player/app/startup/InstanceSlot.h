#pragma once
// A player's place among the players one desktop may run at once (the setting "MaxInstances").
// The places are named locks of the desktop: the first players to ask get them, however close
// together they start, and a place is given back when its player's process ends, even by a
// crash. A player that gets no place has touched nothing the players already running depend on.

// Takes one of the places 1 to maxInstances (at least one); false when all are held by other
// players. A process that already holds a place keeps it and answers true.
bool ClaimPlayerInstance(int maxInstances);
// Gives the place back, before the player starts its successor (a restart).
void ReleasePlayerInstance();
// Takes a place again, among as many as the last claim allowed: for a player whose successor
// could not be started and that keeps running.
bool ReclaimPlayerInstance();
