// twboard: the board's files without the board (see board/twboard.h).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "board/twboard.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string out;
    std::string err;
    // Stays 1, the "not done" code, unless runTwboard returns one of its own.
    int code = 1;
    try {
        code = tw::board::runTwboard(args, out, err);
    } catch (const std::exception& error) {
        err += std::string("twboard: ") + error.what() + "\n";
        code = 1;
    }
    // Standard output is flushed before the error text is written, so the two keep this order when
    // both go to one place.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
}
