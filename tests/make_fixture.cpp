// Writes the tests' fixture data folder, for trying the game by hand before the real
// pictures exist: make_fixture FOLDER
#include "fixtures.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fixture FOLDER\n";
        return 2;
    }
    fixture::WriteDataFolder(argv[1]);
}
