// The command line of twboard: the command, its operands and the options of
// a post, read and checked before any file is touched.
#include <charconv>
#include <ctime>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>

#include "board/board_files.h"
#include "board/twboard.h"
#include "common/format/record_format.h"
#include "common/host/host_file.h"
#include "common/run/console.h"
#include "common/run/version.h"

namespace tw::board {

namespace {

// The values runTwboard returns; kHelpText spells the same exit codes out by hand, so the two must
// change together.
constexpr int kDone = 0;
constexpr int kNotDone = 1;
constexpr int kUsage = 2;

constexpr int kDefaultFreeRecords = 20;

constexpr std::string_view kUsageText =
    "Usage: twboard new-conference FILE [RECORDS]\n"
    "       twboard new-users FILE RECORDS\n"
    "       twboard add-user FILE NAME\n"
    "       twboard post FILE --from NAME --subject TEXT [--to NAME] [--private]\n"
    "                    [--address LINE] [--text TEXTFILE] [--date MM-DD-YY] [--time HH:MM:SS]\n"
    "       twboard --help | --version\n";

constexpr std::string_view kHelpText =
    "\n"
    "Makes and changes the files of an RBBS board without the board, byte for\n"
    "byte as the board itself does.\n"
    "\n"
    "Commands:\n"
    "  new-conference FILE [RECORDS]  an empty messages file: record 1 and RECORDS\n"
    "                                 free records (default 20)\n"
    "  new-users FILE RECORDS         an empty users file of RECORDS records, the\n"
    "                                 board's own count (users are placed by it)\n"
    "  add-user FILE NAME             a new user, at the record the board gives it\n"
    "  post FILE                      a message as a caller enters it, at the next\n"
    "                                 free record with the next number\n"
    "\n"
    "Options of post:\n"
    "  --from NAME      the author, up to 31 characters\n"
    "  --to NAME        the addressee, up to 22 characters (default ALL)\n"
    "  --subject TEXT   up to 25 characters\n"
    "  --private        a private message\n"
    "  --address LINE   netmail: the address line, the first line of the text\n"
    "                   (net/node or zone:net/node.point, then flag words)\n"
    "  --text TEXTFILE  the text, line by line (- for standard input)\n"
    "  --date MM-DD-YY  the date written (default today)\n"
    "  --time HH:MM:SS  the time written (default now)\n"
    "\n"
    "FILE is named in DOS form, as in tidewick.cfg. No existing file is ever\n"
    "overwritten. Exit codes: 0 done, 1 not done (nothing changed), 2 usage.\n";

// Marks a command line that cannot be read, where BoardError marks an operation that was refused;
// the type decides between exit code 2 and 1. It has no std::exception base, so a handler for that
// type does not catch it.
struct UsageError {
    std::string problem;
};

// RECORDS: decimal digits only, from 1 to highest.
int recordsOperand(std::string_view text, int highest) {
    int value = 0;
    // from_chars stops at the first byte that is no digit, so end must reach the end of the text:
    // "20x" yields 20 with end on the x and is refused. A number too large for int shows in ec.
    // The test for an empty text comes first because text[0] is read later in the condition.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || text[0] == '-' ||
        value < 1 || value > highest) {
        throw UsageError{"RECORDS must be a number from 1 to " + std::to_string(highest) +
                         ", not \"" + std::string(text) + "\""};
    }
    return value;
}

// Expects at + 1 to lie within text, which threeFields makes sure of. Both bounds are inclusive.
bool twoDigits(std::string_view text, std::size_t at, int low, int high) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
    const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return value >= low && value <= high;
}

// "NN?NN?NN" with the given separator and ranges.
bool threeFields(std::string_view text, char separator, const int (&low)[3], const int (&high)[3]) {
    // The length is tested first, so that the fixed offsets after it are in range: in "12-31-99"
    // the separators stand at 2 and 5, the fields at 0, 3 and 6.
    return text.size() == 8 && text[2] == separator && text[5] == separator &&
           twoDigits(text, 0, low[0], high[0]) && twoDigits(text, 3, low[1], high[1]) &&
           twoDigits(text, 6, low[2], high[2]);
}

std::string checkedDate(std::string_view text) {
    if (!threeFields(text, '-', {1, 1, 0}, {12, 31, 99}))
        throw UsageError{"--date must be MM-DD-YY, not \"" + std::string(text) + "\""};
    return std::string(text);
}

std::string checkedTime(std::string_view text) {
    if (!threeFields(text, ':', {0, 0, 0}, {23, 59, 59}))
        throw UsageError{"--time must be HH:MM:SS, not \"" + std::string(text) + "\""};
    return std::string(text);
}

// The local date and time, as the board writes them.
std::string nowText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    host::localTime(now, local);
    // Both formats in use give 8 characters, which fit with the closing NUL. strftime returns 0
    // when the result does not fit, so a longer format would yield an empty string.
    char text[16];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

// The text of a post, read in text mode (CR LF as one line end).
std::string readText(const std::string& name) {
    if (name == "-") {
        // These iterators take every byte, blanks and line ends included, where >> would skip
        // them. The extra parentheses keep the line from being parsed as a function declaration.
        const std::string raw((std::istreambuf_iterator<char>(std::cin)),
                              std::istreambuf_iterator<char>());
        return host::textModeBytes(raw);
    }
    std::string reason;
    const auto text = host::readTextFile(name, &reason);
    if (!text) throw BoardError(console::withReason(name + ": the text cannot be read", reason));
    return *text;
}

// What postLine gathers for runCommand. The flags from and subject record that the option was
// given, not that its value holds anything: "--from=" passes postLine with an empty name and is
// refused by postMessage, so with exit code 1.
struct PostLine {
    std::string file;
    Post post;
    std::optional<std::string> textFile;
    bool from = false;
    bool subject = false;
};

// Walks the operands once. An option takes its value after "=" or from the next word, whatever
// that word looks like, and FILE may stand before, between or after the options. When an option is
// repeated, the last value counts.
PostLine postLine(const std::vector<std::string>& operands) {
    PostLine line;
    std::optional<std::string> date;
    std::optional<std::string> time;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string& word = operands[i];
        if (word == "--private") {
            line.post.isPrivate = true;
            continue;
        }
        // A lone "-" or a word with one dash, such as "-x", counts as a FILE; a bare "--" is taken
        // as an option and refused below.
        if (word.size() < 2 || word.compare(0, 2, "--") != 0) {
            files.push_back(word);
            continue;
        }
        std::string option = word;
        std::optional<std::string> value;
        // The first "=" splits the word, so "--subject=a=b" gives the value "a=b". "--private=yes"
        // also lands here and is refused, since --private is matched only as a whole word.
        if (const std::size_t equals = word.find('='); equals != std::string::npos) {
            option = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else if (i + 1 < operands.size()) {
            value = operands[++i];
        }
        // Tested before the value, so that an unknown option at the end of the line is reported as
        // unknown, not as lacking a value. It also leaves --time as the one case for the last else
        // below; a new option needs a place in both.
        if (option != "--from" && option != "--to" && option != "--subject" &&
            option != "--address" && option != "--text" && option != "--date" &&
            option != "--time") {
            throw UsageError{"post has no option " + option};
        }
        if (!value) throw UsageError{option + " needs a value"};
        if (option == "--from") {
            line.post.from = *value;
            line.from = true;
        } else if (option == "--to") {
            line.post.to = *value;
        } else if (option == "--subject") {
            line.post.subject = *value;
            line.subject = true;
        } else if (option == "--address") {
            line.post.addressLine = *value;
        } else if (option == "--text") {
            line.textFile = *value;
        } else if (option == "--date") {
            date = checkedDate(*value);
        } else {
            time = checkedTime(*value);
        }
    }
    if (files.size() != 1) throw UsageError{"post takes one FILE"};
    if (!line.from) throw UsageError{"post needs --from"};
    if (!line.subject) throw UsageError{"post needs --subject"};
    line.file = files[0];
    line.post.date = date ? *date : nowText("%m-%d-%y");
    line.post.time = time ? *time : nowText("%H:%M:%S");
    return line;
}

std::string runCommand(const std::string& command, const std::vector<std::string>& operands) {
    if (command == "new-conference") {
        if (operands.empty() || operands.size() > 2)
            throw UsageError{"new-conference takes FILE [RECORDS]"};
        // Record 1 takes one of the kMaxRecordNumber records, so the free ones may number one
        // less.
        const int records = operands.size() == 2
                                ? recordsOperand(operands[1], rbbs::kMaxRecordNumber - 1)
                                : kDefaultFreeRecords;
        return createConference(operands[0], records);
    }
    if (command == "new-users") {
        if (operands.size() != 2) throw UsageError{"new-users takes FILE RECORDS"};
        return createUsersFile(operands[0], recordsOperand(operands[1], rbbs::kMaxRecordNumber));
    }
    if (command == "add-user") {
        if (operands.size() != 2) throw UsageError{"add-user takes FILE NAME"};
        return addUser(operands[0], operands[1]);
    }
    if (command == "post") {
        PostLine line = postLine(operands);
        // The text is read before postMessage takes the lock, so waiting for standard input does
        // not hold the board's file.
        if (line.textFile) line.post.text = readText(*line.textFile);
        return postMessage(line.file, line.post);
    }
    throw UsageError{"unknown command \"" + command + "\""};
}

}  // namespace

int runTwboard(const std::vector<std::string>& args, std::string& out, std::string& err) {
    // Help and version are looked for only in the first word; "post --help" reaches postLine and
    // is refused as an unknown option.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        out += kUsageText;
        out += kHelpText;
        return kDone;
    }
    if (!args.empty() && args[0] == "--version") {
        out += std::string("twboard (Tidewick) ") + kVersionText + "\n";
        return kDone;
    }
    try {
        if (args.empty()) throw UsageError{"no command"};
        // args is not empty here, so begin() + 1 is valid. out grows only once runCommand has
        // returned; a command that is refused adds to err alone.
        out += runCommand(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
        return kDone;
    } catch (const UsageError& error) {
        err += "twboard: " + error.problem + "\n" + std::string(kUsageText);
        return kUsage;
    } catch (const BoardError& error) {
        err += std::string("twboard: ") + error.what() + "\n";
        return kNotDone;
    }
}

}  // namespace tw::board
