// twdump: shows what stands in the RBBS messages file, FidoNet stored
// messages and the RBBS users file, without changing any of them.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/run/version.h"
#include "inspector/inspect.h"

namespace {

// Answered before anything else, wherever they stand: text on standard
// output, exit code 0.
constexpr std::string_view kHelpArgument = "--help";
constexpr std::string_view kVersionArgument = "--version";

int answer(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == kHelpArgument) return answer(std::string(tw::inspector::twdumpUsage()));
        if (arg == kVersionArgument)
            return answer(std::string("twdump (Tidewick) ") + tw::kVersionText + "\n");
    }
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
