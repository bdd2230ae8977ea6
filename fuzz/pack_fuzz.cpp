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
// Record 1 is refused (a sound fatal error naming the reason that
// rbbs::checkpointFault gives, the file unchanged) exactly when it is no
// checkpoint; an accepted one holds each field it is read by as the board
// reads it.
//
// Invariants: the count is the number of active messages numbered 1 or
// more on that chain; every message with a negative number is kept, with
// its records, in order; outside conversion mode no active native message
// (a caller's post not yet exported) is ever removed; exactly the purge
// count of the other messages numbered 1 or more is removed, oldest first,
// or all of them when there are fewer (in conversion mode every message
// numbered 1 or more); nothing is written behind the old next free record;
// the file never grows; every error is a sound fatal error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/bytes.h"
#include "common/base/fatal.h"
#include "common/format/checkpoint_record.h"
#include "common/format/messages_file.h"
#include "common/format/record_format.h"
#include "common/host/host_file.h"
#include "fuzz/fuzz_support.h"
#include "importer/messages_maintenance.h"

namespace {

using tw::rbbs::kRecordSize;

struct Message {
    int number = 0;
    bool active = false;
    bool imported = false;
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
        message.imported = tw::rbbs::isImported(header);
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

// A record 1 taken for a checkpoint holds each field the programs read as
// the board reads it: the number within the field's width is the number
// read from its first byte on to the end of the record, a 16-bit value.
void requireFieldsReadAsWritten(std::string_view image) {
    const auto record = std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(image.data()), kRecordSize);
    const std::pair<std::size_t, std::size_t> fields[] = {
        {tw::rbbs::kCheckpointHighest, tw::rbbs::kCheckpointHighestWidth},
        {tw::rbbs::kCheckpointFirstHeader, tw::rbbs::kCheckpointFirstHeaderWidth},
        {tw::rbbs::kCheckpointNextFree, tw::rbbs::kCheckpointNextFreeWidth},
        {tw::rbbs::kCheckpointLastRecord, tw::rbbs::kCheckpointLastRecordWidth},
    };
    for (const auto& [offset, width] : fields) {
        const int within = tw::readNumber(record.subspan(offset, width));
        TW_FUZZ_REQUIRE(within == tw::readNumber(record.subspan(offset)));
        TW_FUZZ_REQUIRE(within >= -32768 && within <= 32767);
        TW_FUZZ_REQUIRE(record[offset] == ' ' || record[offset] == '-' ||
                        (record[offset] >= '0' && record[offset] <= '9'));
    }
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
    const auto fault = tw::rbbs::checkpointFault(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(image.data()), std::min(image.size(), kRecordSize)));
    try {
        tw::rbbs::loadCheckpoint(messages, tw::rbbs::CheckpointReader::Importer);
    } catch (const tw::FatalError& error) {
        tw::fuzz::requireSoundFatal(error);
        TW_FUZZ_REQUIRE(fault.has_value());
        TW_FUZZ_REQUIRE(error.message.find("Is Not a Messages File (" + *fault + ")") !=
                        std::string::npos);
        tw::host::closeFile(messages.file);
        TW_FUZZ_REQUIRE(tw::fuzz::readScratchFile(path) == image);
        return 0;
    }
    TW_FUZZ_REQUIRE(!fault.has_value());
    requireFieldsReadAsWritten(image);
    const int firstHeader = messages.checkpoint.firstHeader;
    const int oldNextFree = messages.checkpoint.nextFree;
    const std::vector<Message> before = chainOf(image, firstHeader, oldNextFree);

    // What the pack may remove: in conversion mode every message numbered
    // 1 or more, otherwise those of them that are no post waiting to leave.
    const auto removable = [conversionMode](const Message& m) {
        return m.number >= 1 && (conversionMode || !m.active || m.imported);
    };
    int removableCount = 0;
    int activeCount = 0;
    for (const Message& m : before) {
        if (removable(m)) ++removableCount;
        if (m.number >= 1 && m.active) ++activeCount;
    }

    int removed = -1;
    int purgeLeft = purge;
    int tally = 0;
    try {
        TW_FUZZ_REQUIRE(tw::importer::countActiveMessages(tw::importer::surveyChain(messages)) ==
                        activeCount);
        removed = tw::importer::packMessagesFile(messages, purgeLeft, tally, conversionMode);
    } catch (const tw::FatalError& error) {
        tw::fuzz::requireSoundFatal(error);
    }
    tw::host::closeFile(messages.file);

    const std::string after = tw::fuzz::readScratchFile(path);
    TW_FUZZ_REQUIRE(after.size() <= image.size());
    // Nothing changed behind the old next free record.
    const std::size_t untouched = static_cast<std::size_t>(std::max(oldNextFree, 1)) * kRecordSize;
    if (image.size() > untouched) {
        TW_FUZZ_REQUIRE(after.size() == image.size());
        TW_FUZZ_REQUIRE(after.compare(untouched, std::string::npos, image, untouched) == 0);
    }
    if (removed < 0) return 0;

    const int expectedRemoved = conversionMode ? removableCount : std::min(purge, removableCount);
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
        if (removable(m) && skipped < removed) {
            ++skipped;
            continue;
        }
        TW_FUZZ_REQUIRE(k < kept.size());
        TW_FUZZ_REQUIRE(sameMessage(m, kept[k]));
        ++k;
    }
    TW_FUZZ_REQUIRE(k == kept.size());

    // No post waiting to leave was removed: each stands in the packed chain.
    if (!conversionMode) {
        const auto isPost = [](const Message& m) {
            return m.number >= 1 && m.active && !m.imported;
        };
        TW_FUZZ_REQUIRE(std::count_if(before.begin(), before.end(), isPost) ==
                        std::count_if(kept.begin(), kept.end(), isPost));
    }
    return 0;
}
