#pragma once
// The intro movie the editor carries with it, and its copy "Intro.swf" beside the program, which
// the start screen plays.
#include <QByteArray>
#include <QString>

// The movie compiled into the editor.
QByteArray IntroMovieBytes();

// Where the start screen finds the movie: the program folder's "Intro.swf".
QString IntroMoviePath();

// Writes the compiled-in movie to IntroMoviePath() when that file is missing or its size differs
// (a file that cannot be read counts as size 0). A failure leaves things as they are: the start
// screen then starts without an intro when there is no movie.
void ExtractIntroMovie();
