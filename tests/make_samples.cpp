// Writes sample.wav and sample.avi into the folder named on the command line.
#include <cstdio>
#include <fstream>
#include <string>

#include "builder.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    std::ofstream(dir + "/sample.wav", std::ios::binary) << small_wave();
    std::ofstream(dir + "/sample.avi", std::ios::binary) << small_avi();
    return 0;
}
