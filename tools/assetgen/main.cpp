// SPDX-License-Identifier: GPL-3.0-or-later
// assetgen FOLDER                     writes every picture, sound and Donuts.bin under FOLDER
// assetgen --contact-sheet FILE.png   writes one PNG showing every picture, for review
// assetgen --playfield FILE.png PLAY.png TITLE.png
//                                     writes one PNG of two of the game's screenshots, a busy
//                                     moment of play and the title screen, at twice their size
// assetgen --icons FOLDER FILE.png    writes the icon theme's sizes under FOLDER/hicolor and the
//                                     window's icon as FILE.png
#include <cstdio>
#include <string>
#include <vector>

#include "assets.h"
#include "contact_sheet.h"
#include "icon.h"

int main(int argc, char** argv) {
    const std::string first = argc >= 2 && argc <= 5 ? argv[1] : "";
    if (argc == 3 && first == "--contact-sheet") {
        std::vector<assetgen::Picture> pictures;
        std::string error;
        if (!assetgen::DrawAllPictures(pictures, error)) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 1;
        }
        if (assetgen::WriteContactSheet(argv[2], pictures)) return 0;
        std::fprintf(stderr, "assetgen: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 5 && first == "--playfield") {
        std::string error;
        if (assetgen::WritePlayfield(argv[2], argv[3], argv[4], error)) return 0;
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    if (argc == 4 && first == "--icons") {
        std::string error;
        if (assetgen::WriteIcons(argv[2], argv[3], error)) return 0;
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    if (argc == 2 && first.rfind("--", 0) != 0) {
        std::string error;
        if (assetgen::WriteAllAssets(first, error)) return 0;
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: assetgen FOLDER | assetgen --contact-sheet FILE.png | assetgen --playfield FILE.png PLAY.png "
                 "TITLE.png | "
                 "assetgen --icons FOLDER FILE.png\n");
    return 2;
}
