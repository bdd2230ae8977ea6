// The fault plan of a test build: TIDEWICK_FAULT names one file operation
// to fail, as "KIND:K" or "KIND:K:MODE".
//   KIND  open, read, write, resize, flush, remove, or any (every kind counts)
//   K     the k-th operation of that kind fails (counted from 1)
//   MODE  fail (default): the operation reports failure
//         short: a write puts half its bytes on disk and then fails; the
//                half is cut to whole 512-byte sectors, since a disk never
//                tears a write inside one (a single 128-byte record is
//                written whole or not at all)
//         kill: the process dies at once (host::killProcess) instead of
//               doing the operation
// A failed read reports failure without reading anything.
// When the planned operation is reached, "fault injected" goes to standard
// error so that a test can tell a run that met its fault from one that ended
// before it. TIDEWICK_FAULT_COUNT=PATH writes the count of operations seen
// (per kind and in all) to PATH at exit.
#include "common/host/fault_injection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/host/host_file.h"

namespace tw::fault {

namespace {

enum class Mode { Fail, Short, Kill };

// In the order of Operation.
const char* const kKindNames[] = {"open", "read", "write", "resize", "flush", "remove"};
constexpr int kKinds = static_cast<int>(sizeof kKindNames / sizeof kKindNames[0]);

struct Plan {
    bool active = false;
    bool anyKind = false;
    Operation operation = Operation::Open;
    long target = 0;
    Mode mode = Mode::Fail;
    long seen = 0;                 // operations of the planned kind seen so far
    long counts[kKinds + 1] = {};  // per kind, and [kKinds] for all
};

void writeCounts();

Plan load() {
    Plan plan;
    const char* text = std::getenv("TIDEWICK_FAULT");
    if (text != nullptr && *text != '\0') {
        const std::string planText = text;
        const auto first = planText.find(':');
        const std::string kind = planText.substr(0, first);
        if (kind == "any") {
            plan.anyKind = true;
            plan.active = true;
        }
        for (int i = 0; i < kKinds; ++i) {
            if (kind == kKindNames[i]) {
                plan.operation = static_cast<Operation>(i);
                plan.active = true;
            }
        }
        if (first != std::string::npos) {
            plan.target = std::strtol(planText.c_str() + first + 1, nullptr, 10);
            const auto second = planText.find(':', first + 1);
            if (second != std::string::npos) {
                const std::string mode = planText.substr(second + 1);
                if (mode == "short") plan.mode = Mode::Short;
                if (mode == "kill") plan.mode = Mode::Kill;
            }
        }
        if (plan.target <= 0) plan.active = false;
    }
    if (std::getenv("TIDEWICK_FAULT_COUNT") != nullptr) std::atexit(writeCounts);
    return plan;
}

Plan& plan() {
    static Plan instance = load();
    return instance;
}

void writeCounts() {
    const char* path = std::getenv("TIDEWICK_FAULT_COUNT");
    if (path == nullptr) return;
    if (FILE* out = std::fopen(path, "w")) {
        for (int i = 0; i < kKinds; ++i)
            std::fprintf(out, "%s %ld\n", kKindNames[i], plan().counts[i]);
        std::fprintf(out, "any %ld\n", plan().counts[kKinds]);
        std::fclose(out);
    }
}

// True when this operation is the planned one.
bool hits(Operation operation) {
    Plan& p = plan();
    ++p.counts[static_cast<int>(operation)];
    ++p.counts[kKinds];
    if (!p.active || (!p.anyKind && p.operation != operation)) return false;
    if (++p.seen != p.target) return false;
    std::fputs("fault injected\n", stderr);
    std::fflush(stderr);
    if (p.mode == Mode::Kill) {
        std::fflush(stdout);
        host::killProcess();
    }
    return true;
}

}  // namespace

bool allow(Operation operation) { return !hits(operation); }

bool allowWrite(std::size_t& chunk) {
    if (!hits(Operation::Write)) return true;
    constexpr std::size_t kSector = 512;
    chunk = plan().mode == Mode::Short ? (chunk / 2) / kSector * kSector : 0;
    return false;
}

}  // namespace tw::fault
