// The flow of a game: a new game, the levels and the extra lives.
#include "core.h"
#include "presentation.h"

void NewGame() {
    FadePalette(kFalse);
    for (int p = 0; p < 2; ++p) {
        Ships[p].Active = kFalse;
        Lives[p] = 0;
        Score[p] = 0;
        NextLifeScore[p] = 10000;
    }
    Level = 1;
    StartLevel();
}

void StartLevel() {}

void CheckExtraLives() {}
