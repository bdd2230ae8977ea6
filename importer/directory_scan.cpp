#include "importer/directory_scan.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/configuration.h"
#include "common/console.h"
#include "common/fatal.h"
#include "common/host_file.h"

namespace tw::fido {

namespace {

std::string directoryPrefix(const std::string& directory) {
    std::string prefix = directory;
    config::appendDirSeparator(prefix);
    return prefix;
}

[[noreturn]] void failRead(const std::string& name) {
    fail(console::format("\nError: Can't Read Fido Message File %s\n", name.c_str()));
}

// Under option F: the flag of a listed message from its header. A file too
// short to hold a header is never imported, so it is not read past its end;
// neither is a file that is no stored message, which is said here, since
// with flag 0 the import never looks at it (and the trim never deletes it).
std::int16_t importFlag(const std::string& prefix, int number, const ScanOptions& options) {
    const std::string name = storedMessageName(prefix, number);
    host::File file;
    if (!host::openFile(file, name, host::OpenMode::ReadBinary))
        fail(console::format("\nError: Can't Open Fido Message File %s\n", name.c_str()));
    StoredMessageHeader header;
    const host::ReadResult got = host::readAt(file, 0, header.bytes.data(), header.bytes.size());
    if (got.failed) failRead(name);
    if (got.count < header.bytes.size()) return 0;
    if (const auto fault = storedMessageFault(header)) {
        console::print(notAStoredMessageWarning(name, *fault));
        return 0;
    }
    return isOwnFileAttach(header, options.net, options.node) ? 0 : 1;
}

}  // namespace

std::string notAStoredMessageWarning(const std::string& name, const std::string& fault) {
    return console::format("\nWarning: Fido Message File %s Is Not a Stored Message (%s)... Skipped\n",
                           name.c_str(), fault.c_str());
}

void removeStoredMessage(const std::string& name) {
    if (host::removeFile(name) == host::RemoveResult::NotRemovable)
        console::print(
            console::format("\nWarning: Can't Delete Fido Message File %s\n", name.c_str()));
}

bool isOwnName(std::string_view fileName, int number) {
    return upperAscii(fileName) == storedMessageName("", number);
}

bool isOwnFileAttach(const StoredMessageHeader& header, std::int16_t net, std::int16_t node) {
    constexpr std::uint16_t kOwnAttach = kKillSent | kFileAttached;
    return headerWord(header, kOrigNet) == net && headerWord(header, kOrigNode) == node &&
           (attributeWord(header) & kOwnAttach) == kOwnAttach;
}

int scanDirectory(const std::string& directory, const ScanOptions& options, NewMessageList& list) {
    const std::string prefix = directoryPrefix(directory);
    const bool firstIsMessage = options.netmail && !options.tosserOwnsFirst;

    NewMessageList found;
    for (const std::string& name : host::listFiles(prefix, kStoredMessageMask)) {
        const std::int16_t n = storedNumberOfName(name);
        if (n < 1 || (n == 1 && !firstIsMessage)) continue;
        if (!isOwnName(name, n)) continue;
        found.push_back(NewMessageEntry{n, 1});
    }
    std::stable_sort(
        found.begin(), found.end(),
        [](const NewMessageEntry& a, const NewMessageEntry& b) { return a.number < b.number; });
    // The same name in two letter cases (a case-sensitive host) is one message.
    found.erase(std::unique(found.begin(), found.end(),
                            [](const NewMessageEntry& a, const NewMessageEntry& b) {
                                return a.number == b.number;
                            }),
                found.end());
    if (found.size() > kNewMessageListCapacity) found.resize(kNewMessageListCapacity);

    if (options.keepMessages) {
        for (NewMessageEntry& entry : found)
            entry.importFlag = importFlag(prefix, entry.number, options);
    }
    if (list.size() < found.size()) list.resize(found.size());
    std::copy(found.begin(), found.end(), list.begin());
    return static_cast<int>(found.size());
}

int eliminateOldMessages(const std::string& directory, int maxMessages, const NewMessageList& list,
                         int count) {
    const std::string prefix = directoryPrefix(directory);
    const auto end = list.begin() +
                     std::clamp<std::ptrdiff_t>(count, 0, static_cast<std::ptrdiff_t>(list.size()));
    const int listed = static_cast<int>(std::count_if(
        list.begin(), end, [](const NewMessageEntry& e) { return e.importFlag != 0; }));
    if (listed <= maxMessages) return 0;
    const int excess = listed - maxMessages;
    int left = excess;
    for (auto it = list.begin(); it != end && left > 0; ++it) {
        if (it->importFlag == 0) continue;
        removeStoredMessage(storedMessageName(prefix, it->number));
        --left;
    }
    return excess;
}

}  // namespace tw::fido
