// The importer's count and pack over any messages-file image.
//
// Input: the first byte holds the options (bit 0: conversion mode, which
// removes every removable message), the second the purge count; the rest
// is the messages file, written to a file of this process. The checkpoint
// is loaded, the active messages are counted, and the file is packed.
//
// The chain before the pack is walked here on the image as every walk of
// the programs steps through it: from the first header record (never below
// 2) while a whole record is there and below the next free record; a
// record numbered 0 is passed by one, a message by its record count.
//
// Invariants: the count is the number of active messages numbered 1 or
// more on that chain; every message with a negative number is kept, with
// its records, in order; exactly the purge count of messages numbered 1 or
// more is removed (all of them in conversion mode), oldest first; nothing is
// written behind the old next free record; the file never grows (beyond the
// one record 1 that a file shorter than a record gets); every error is a
// sound fatal error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/fatal.h"
#include "common/host_file.h"
#include "common/messages_file.h"
#include "common/record_format.h"
#include "fuzz/fuzz_support.h"
#include "importer/messages_maintenance.h"

namespace {

using tw::rbbs::kRecordSize;

struct Message {
    int number = 0;
    bool active = false;
    std::string records;  // the records it has on the chain, header first
};

tw::rbbs::Record recordAt(std::string_view image, int n) {
    tw::rbbs::Record record{};
    std::memcpy(record.data(), image.data() + static_cast<std::size_t>(n - 1) * kRecordSize,
                kRecordSize);
    return record;
}

// The messages on the chain of an image whose record 1 gives firstHeader
// and nextFree.
std::vector<Message> chainOf(std::string_view image, int firstHeader, int nextFree) {
    const int wholeRecords = static_cast<int>(image.size() / kRecordSize);
    const int end = std::min(nextFree, wholeRecords + 1);
    std::vector<Message> chain;
    for (int r = std::max(firstHeader, 2); r < end;) {
        const tw::rbbs::Record header = recordAt(image, r);
        const int number = tw::rbbs::messageNumber(header);
        if (number == 0) {
            ++r;
            continue;
        }
        const int count = tw::rbbs::recordCount(header);
        const int last = std::min(r + count, end);
        Message message;
        message.number = number;
        message.active = tw::rbbs::isActive(header);
        message.records.assign(image.substr(static_cast<std::size_t>(r - 1) * kRecordSize,
                                            static_cast<std::size_t>(last - r) * kRecordSize));
        chain.push_back(std::move(message));
        r += count;
    }
    return chain;
}

// Equal but for the record-count field, which the pack rewrites for a
// last message that reaches past the chain. (A header whose number field is
// blank has its number read on into that field, so the number may change
// with it.)
bool sameMessage(const Message& before, const Message& after) {
    if (before.records.size() != after.records.size()) return false;
    std::string a = before.records;
    std::string b = after.records;
    for (std::size_t i = 0; i < tw::rbbs::kHeaderRecordCountWidth; ++i) {
        a[tw::rbbs::kHeaderRecordCount + i] = ' ';
        b[tw::rbbs::kHeaderRecordCount + i] = ' ';
    }
    return a == b;
}

std::string readBack(const std::string& path) {
    tw::host::File file;
    TW_FUZZ_REQUIRE(tw::host::openFile(file, path, tw::host::OpenMode::ReadBinary));
    const std::int64_t length = tw::host::fileLength(file);
    TW_FUZZ_REQUIRE(length >= 0);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    TW_FUZZ_REQUIRE(tw::host::readAt(file, 0, bytes.data(), bytes.size()).count == bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = tw::fuzz::asText(data, size);
    const bool conversionMode = (tw::fuzz::takeByte(input) & 1) != 0;
    const int purge = tw::fuzz::takeByte(input);
    const std::string image(input);

    const std::string path = tw::fuzz::writeScratchFile("pack", "msgs", image);

    tw::rbbs::MessagesFile messages;
    TW_FUZZ_REQUIRE(tw::rbbs::openMessagesFile(messages, path));
    tw::rbbs::loadCheckpoint(messages, true);
    const int firstHeader = messages.checkpoint.firstHeader;
    const int oldNextFree = messages.checkpoint.nextFree;
    const std::vector<Message> before = chainOf(image, firstHeader, oldNextFree);

    int removable = 0;
    int activeRemovable = 0;
    for (const Message& m : before) {
        if (m.number >= 1) {
            ++removable;
            if (m.active) ++activeRemovable;
        }
    }

    int removed = -1;
    int purgeLeft = purge;
    int tally = 0;
    try {
        TW_FUZZ_REQUIRE(tw::importer::countActiveMessages(messages) == activeRemovable);
        removed = tw::importer::packMessagesFile(messages, purgeLeft, tally, conversionMode);
    } catch (const tw::FatalError& error) {
        tw::fuzz::requireSoundFatal(error);
    }
    tw::host::closeFile(messages.file);

    const std::string after = readBack(path);
    TW_FUZZ_REQUIRE(after.size() <= std::max(image.size(), kRecordSize));
    // Nothing changed behind the old next free record.
    const std::size_t untouched = static_cast<std::size_t>(std::max(oldNextFree, 1)) * kRecordSize;
    if (image.size() > untouched) {
        TW_FUZZ_REQUIRE(after.size() == image.size());
        TW_FUZZ_REQUIRE(after.compare(untouched, std::string::npos, image, untouched) == 0);
    }
    if (removed < 0) return 0;

    const int expectedRemoved = conversionMode ? removable : std::min(purge, removable);
    TW_FUZZ_REQUIRE(removed == expectedRemoved);
    TW_FUZZ_REQUIRE(tally == static_cast<int>(before.size()) - removed);

    // The chain behind the pack: record 1 as written, the same first header.
    tw::rbbs::Record checkpoint{};
    std::memcpy(checkpoint.data(), after.data(), std::min(after.size(), kRecordSize));
    const int newNextFree = tw::readNumber(std::span<const std::uint8_t>(
        checkpoint.data() + tw::rbbs::kCheckpointNextFree, tw::rbbs::kCheckpointNextFreeWidth));
    TW_FUZZ_REQUIRE(newNextFree <= std::max(oldNextFree, std::max(firstHeader, 2)));
    const std::vector<Message> kept = chainOf(after, firstHeader, newNextFree);
    if (std::getenv("TW_FUZZ_VERBOSE")) {
        std::fprintf(stderr, "first header %d, next free %d -> %d, removed %d\n", firstHeader,
                     oldNextFree, newNextFree, removed);
        for (const Message& m : before)
            std::fprintf(stderr, "before %d (%zu records)\n", m.number,
                         m.records.size() / kRecordSize);
        for (const Message& m : kept)
            std::fprintf(stderr, "after  %d (%zu records)\n", m.number,
                         m.records.size() / kRecordSize);
    }
    TW_FUZZ_REQUIRE(static_cast<int>(kept.size()) == tally);

    // The kept messages are the chain before without the oldest removed ones.
    std::size_t k = 0;
    int skipped = 0;
    for (const Message& m : before) {
        if (m.number >= 1 && skipped < removed) {
            ++skipped;
            continue;
        }
        TW_FUZZ_REQUIRE(k < kept.size());
        TW_FUZZ_REQUIRE(sameMessage(m, kept[k]));
        ++k;
    }
    TW_FUZZ_REQUIRE(k == kept.size());
    return 0;
}
