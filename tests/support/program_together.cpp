/*
 * Runs each call on a thread of its own and joins them all, so results keep the order of the calls
 * whichever program ends first.
 */
#include <thread>

#include "tests/support/program_run.h"

namespace tw::testing {

std::vector<ProgramRun> runTogether(const std::vector<ProgramCall>& calls) {
    // Full size from the start: the threads write to separate elements, which must not move.
    std::vector<ProgramRun> runs(calls.size());
    std::vector<std::thread> threads;
    threads.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        threads.emplace_back([&calls, &runs, i] {
            const ProgramCall& call = calls[i];
            runs[i] = runProgram(call.directory, call.program, call.args, call.environment);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return runs;
}

}  // namespace tw::testing
