// twdump: shows what stands in the RBBS messages file, FidoNet stored
// messages and the RBBS users file, without changing any of them.
#include <cstdio>
#include <string>
#include <vector>

#include "inspector/inspect.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string out;
    std::string err;
    int code = 1;
    try {
        code = tw::inspector::runTwdump(args, out, err);
    } catch (const std::exception& error) {
        err += std::string("twdump: ") + error.what() + "\n";
        code = 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
}
