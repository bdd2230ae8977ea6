// The command line of twdump. Files are opened read only through the host
// file layer and read whole; the dumps themselves never touch the disk.
#include <optional>

#include "common/host/host_file.h"
#include "common/run/console.h"
#include "inspector/inspect.h"
#include "inspector/render.h"

namespace tw::inspector {

namespace {

constexpr int kDone = 0;
constexpr int kBadFile = 1;
constexpr int kUsage = 2;

constexpr std::string_view kUsageText =
    "Usage: twdump [--json] messages FILE [--text]\n"
    "       twdump [--json] msg FILE...\n"
    "       twdump [--json] users FILE NAME\n";

// A view, not a copy: the string has to outlive the span, as *bytes does in both callers below.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Returns the exit code as well, so that a caller can report and leave in one statement.
int usage(std::string& err, std::string_view problem) {
    err += "twdump: " + std::string(problem) + "\n" + std::string(kUsageText);
    return kUsage;
}

std::string cannotOpen(const std::string& name, const std::string& reason) {
    return console::withReason("twdump: " + name + ": cannot open the file\n", reason);
}

std::string badFile(const std::string& name, const InspectError& error) {
    return "twdump: " + name + ": " + error.what() + "\n";
}

// One file for one dump: its output, or a message on err and exit code 1.
template <typename Dump>
int dumpOne(const std::string& name, Dump dump, std::string& out, std::string& err) {
    std::string reason;
    const auto bytes = host::readWholeFile(name, &reason);
    if (!bytes) {
        err += cannotOpen(name, reason);
        return kBadFile;
    }
    try {
        // The dump runs to its end before anything is appended, so one that throws leaves out as
        // it was. Only InspectError is caught here; other exceptions pass on to main, which
        // reports them and exits with 1.
        out += dump(bytesOf(*bytes));
        return kDone;
    } catch (const InspectError& error) {
        err += badFile(name, error);
        return kBadFile;
    }
}

// Every file in turn; a bad one is reported and the others are still shown.
int dumpStoredMessages(const std::vector<std::string>& names, bool json, std::string& out,
                       std::string& err) {
    // Once set to kBadFile the code stays so, even when later files are good.
    int code = kDone;
    std::vector<std::string> items;
    for (const std::string& name : names) {
        std::string text;
        // Empty means the file was dumped; otherwise it becomes the "error" member of the JSON
        // item, while err gets the longer message with the file's name.
        std::string problem;
        std::string reason;
        const auto bytes = host::readWholeFile(name, &reason);
        if (!bytes) {
            problem = "cannot open the file";
            err += cannotOpen(name, reason);
        } else {
            try {
                text = dumpStoredMessage(bytesOf(*bytes), json);
            } catch (const InspectError& error) {
                problem = error.what();
                err += badFile(name, error);
            }
        }
        if (!problem.empty()) code = kBadFile;
        if (json) {
            // A bad file gets an item too, so the array has one entry for each name, in the order
            // given.
            items.push_back(
                problem.empty()
                    ? jsonObject({{"file", jsonString(name)}, {"message", text}})
                    : jsonObject({{"file", jsonString(name)}, {"error", jsonString(problem)}}));
        } else if (problem.empty()) {
            // The heading is there only to tell several files apart; a single file's dump stands
            // alone.
            if (names.size() > 1) out += "== " + visible(name) + " ==\n";
            out += text;
        }
    }
    // The result is an array even for one file, so a script reads the same shape whatever the
    // number of names.
    if (json) out += jsonArray(items) + "\n";
    return code;
}

}  // namespace

std::string_view twdumpUsage() { return kUsageText; }

int runTwdump(const std::vector<std::string>& args, std::string& out, std::string& err) {
    bool json = false;
    bool withText = false;
    std::vector<std::string> words;
    // Options count wherever they stand: "users --json FILE NAME" leaves the words users, FILE and
    // NAME. Any other argument is a word, so a misspelt option ahead of the command is reported as
    // an unknown command.
    for (const std::string& arg : args) {
        if (arg == "--json")
            json = true;
        else if (arg == "--text")
            withText = true;
        else
            words.push_back(arg);
    }
    if (words.empty()) return usage(err, "no command");
    const std::string command = words[0];
    const std::vector<std::string> operands(words.begin() + 1, words.end());

    // A stored message's dump shows its text always.
    if (withText && command != "messages") return usage(err, "--text goes with messages only");
    if (command == "messages") {
        if (operands.size() != 1) return usage(err, "messages takes one FILE");
        const int code = dumpOne(
            operands[0], [&](auto bytes) { return dumpMessagesFile(bytes, json, withText); }, out,
            err);
        // A JSON dump comes without a line end, so it is added here; after a failure out stays
        // empty.
        if (code == kDone && json) out += "\n";
        return code;
    }
    if (command == "msg") {
        if (operands.empty()) return usage(err, "msg takes at least one FILE");
        return dumpStoredMessages(operands, json, out, err);
    }
    if (command == "users") {
        // NAME is one argument, so a name with a blank in it has to be quoted in the shell.
        if (operands.size() != 2) return usage(err, "users takes a FILE and a NAME");
        const int code = dumpOne(
            operands[0], [&](auto bytes) { return dumpUserLookup(bytes, operands[1], json); }, out,
            err);
        if (code == kDone && json) out += "\n";
        return code;
    }
    return usage(err, "unknown command " + quoted(command));
}

}  // namespace tw::inspector
