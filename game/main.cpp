// Entry point of SUPER Q.Z.5: assembles the engine, starts the services and the first scene.
#include "game/game_boot.h"

int main(int argc, char** argv) {
    GameBoot boot(argc, argv);
    if (int code = boot.start(); code >= 0) return code;
    return boot.app.run();
}
