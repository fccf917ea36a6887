#pragma once

#include "Player/ExceptionReport.h"

#include <exception>

class Player;

// The program: makes the Player and runs it. Returns 0 when the show ended;
// an exception ends the process with exit code 1 after reportFailure, the
// Player left undestroyed.
int runPlayer();

// The entry point's report. When the Player exists and its window is still
// open, the window is closed first (the close runs onShutdown, which stops
// the music, and gives back the display mode); then the box, owned by the
// Player when there is one, and standard error get the caption and the text
// the report returns, shown as the box shows every text (the text may quote a
// package's names, or be a driver's log of its programs).
// player is null when the exception came from its allocation or constructor.
ExceptionReport reportFailure(const std::exception_ptr& error, Player* player);
