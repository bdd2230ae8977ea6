// twdump's parsers over any file image: the messages file dump, the stored
// message dump and the users-file lookup, as text and as JSON, and the
// users-file hash.
//
// Input: the first byte picks the dump (bits 0 and 1: messages file,
// stored message, users file, messages file with each message's text) and
// the output form (bit 2: JSON); for the
// users file the next byte is the name's length (bits 0 to 5) and the name
// follows; the rest is the file image.
//
// Invariants: the image is never read outside (AddressSanitizer sees the
// exact-size copy); the only exception is InspectError, thrown exactly for
// what the programs refuse: a messages file whose record 1 is no checkpoint
// (rbbs::checkpointFault), a stored message shorter than 190 bytes or that
// is none (fido::storedMessageFault), a users file of no whole record or
// with a whole record that is no user record (rbbs::userRecordFault); text output is printable
// ASCII lines, each ending in a line feed; JSON output is one line of printable ASCII; the hash
// probes at most 25 records, all in the file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "common/base/bytes.h"
#include "common/format/checkpoint_record.h"
#include "common/format/message_format.h"
#include "common/format/stored_message.h"
#include "common/format/users_record.h"
#include "fuzz/fuzz_support.h"
#include "inspector/inspect.h"

namespace {

bool printable(std::string_view text, bool lineFeedsAllowed) {
    return std::all_of(text.begin(), text.end(), [&](char ch) {
        const auto c = static_cast<std::uint8_t>(ch);
        return (c >= 0x20 && c <= 0x7E) || (lineFeedsAllowed && c == '\n');
    });
}

void requireOutput(const std::string& out, bool json) {
    TW_FUZZ_REQUIRE(!out.empty());
    if (json) {
        TW_FUZZ_REQUIRE(printable(out, false));
        TW_FUZZ_REQUIRE(out.front() == '{' || out.front() == '[');
    } else {
        TW_FUZZ_REQUIRE(printable(out, true));
        TW_FUZZ_REQUIRE(out.back() == '\n');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = tw::fuzz::asText(data, size);
    const std::uint8_t control = tw::fuzz::takeByte(input);
    const int dump = control & 0x03;
    const bool json = (control & 0x04) != 0;
    std::string name;
    if (dump == 2) {
        // The length byte is taken before the rest is measured (the order
        // in which a call's arguments run is the compiler's).
        const std::uint8_t lengthByte = tw::fuzz::takeByte(input);
        const std::size_t nameLength = std::min<std::size_t>(lengthByte & 0x3F, input.size());
        name = std::string(input.substr(0, nameLength));
        input.remove_prefix(nameLength);
    }

    const std::size_t imageSize = input.size();
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[imageSize == 0 ? 1 : imageSize]);
    std::memcpy(copy.get(), input.data(), imageSize);
    const std::span<const std::uint8_t> image(copy.get(), imageSize);

    bool refused = false;
    std::string out;
    try {
        switch (dump) {
            case 0:
            case 3:
                out = tw::inspector::dumpMessagesFile(image, json, dump == 3);
                break;
            case 1:
                out = tw::inspector::dumpStoredMessage(image, json);
                break;
            default:
                out = tw::inspector::dumpUserLookup(image, name, json);
                break;
        }
    } catch (const tw::inspector::InspectError&) {
        refused = true;
    }

    // Refused exactly where the programs' own recognition refuses.
    if (dump == 0 || dump == 3) {
        TW_FUZZ_REQUIRE(refused == tw::rbbs::checkpointFault(image.first(std::min<std::size_t>(
                                                                 imageSize, tw::rbbs::kRecordSize)))
                                       .has_value());
    }
    if (dump == 1) {
        const auto header =
            tw::fido::decodeStoredMessageHeader(tw::fuzz::asText(copy.get(), imageSize));
        TW_FUZZ_REQUIRE(refused == (!header || tw::fido::storedMessageFault(*header).has_value()));
    }
    if (dump == 2) {
        bool usersFile = imageSize >= tw::rbbs::kUserRecordSize;
        const int records = tw::rbbs::userRecordCount(static_cast<std::int64_t>(imageSize));
        for (int r = 1; usersFile && r <= records; ++r) {
            usersFile =
                !tw::rbbs::userRecordFault(
                     r, image.subspan(static_cast<std::size_t>(tw::rbbs::userRecordOffset(r)),
                                      tw::rbbs::kUserRecordSize))
                     .has_value();
        }
        TW_FUZZ_REQUIRE(refused == !usersFile);
    }
    if (!refused) requireOutput(out, json);

    if (dump == 2) {
        const int recordCount = tw::rbbs::userRecordCount(static_cast<std::int64_t>(imageSize));
        const tw::rbbs::UserHash hash = tw::rbbs::userHash(tw::upperAscii(name), recordCount);
        TW_FUZZ_REQUIRE(hash.probes.size() <= 25);
        for (int r : hash.probes) TW_FUZZ_REQUIRE(r >= 1 && r <= recordCount);
        if (!hash.lookedUp) TW_FUZZ_REQUIRE(hash.probes.empty());
    }
    return 0;
}
