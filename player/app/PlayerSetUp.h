#pragma once
// What the player's libraries take from the program, installed in one place: main calls this
// before it runs the player, and tests of what the player does through these links call it too.
void SetUpPlayer();
