// Headless host: plays the phone's part for the game.
#include <cstdio>

#include "clock/Clock.h"

int main(int argc, char** argv) {
    platform::clock::useSimulated();
    std::printf("host: started, no scene yet\n");
    return 0;
}
