// Every error of both programs is fatal: one message on standard output and
// exit code 1. Code deep inside a run throws FatalError; only main catches
// it, prints the message and decides the exit code, so that every open file
// is closed by its owner on the way out.
#pragma once

#include <stdexcept>
#include <string>

namespace tw {

struct FatalError : std::runtime_error {
    explicit FatalError(std::string text, int code = 1)
        : std::runtime_error(text), message(std::move(text)), exitCode(code) {}
    std::string message;  // printed byte for byte, line ends included
    int exitCode;
};

[[noreturn]] inline void fail(std::string message, int exitCode = 1) {
    throw FatalError(std::move(message), exitCode);
}

}  // namespace tw
