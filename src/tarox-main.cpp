// The executable: everything happens in the game library's entry function.
#include <allegro.h>

#include "game/game-state.h"

int main(int argc, char** argv) { return MainEntry(argc, argv); }
END_OF_MAIN()
