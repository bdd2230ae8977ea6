// The importer's users-file lookup and mail-waiting mark over any users
// file and any name.
//
// Input: the first byte holds the name's length (bits 0 to 5) and the
// noUserMarks switch (bit 6); then the name; the rest is the users file,
// written to a file of this process.
//
// Invariants: findUser gives 0 or a record of the file whose first 31 bytes
// are the upper-cased name padded with blanks, and it agrees with the probe
// sequence of the users-record codec (the first probe that is an empty
// slot or the name decides). markMailWaiting changes at most one
// byte: bit 0x02 of byte 57 of the record found, and nothing under
// noUserMarks; the file keeps its length. requireUsersFile refuses the file
// (a sound fatal error naming it) exactly when it is empty, not a whole
// number of records, or one of its first 32767 records has a name field
// that is neither 31 blanks nor free of control bytes with a first byte
// other than a blank; it reads the file and writes nothing.
#include <algorithm>
#include <string>

#include "common/base/bytes.h"
#include "common/format/users_record.h"
#include "common/host/host_file.h"
#include "fuzz/fuzz_support.h"
#include "importer/users_file.h"

namespace {

using tw::rbbs::kUserNameWidth;
using tw::rbbs::kUserRecordSize;

// Whether the image is a users file, by the rule written out once more.
bool isUsersFile(const std::string& image) {
    if (image.empty() || image.size() % kUserRecordSize != 0) return false;
    const std::size_t records = std::min<std::size_t>(image.size() / kUserRecordSize, 32767);
    for (std::size_t r = 0; r < records; ++r) {
        const std::string field = image.substr(r * kUserRecordSize, kUserNameWidth);
        if (field == std::string(kUserNameWidth, ' ')) continue;
        if (field[0] == ' ') return false;
        for (const char ch : field) {
            const auto c = static_cast<std::uint8_t>(ch);
            if (c < 0x20 || c == 0x7F) return false;
        }
    }
    return true;
}

// What the probes of the lookup find in the image: the record of the name,
// or 0 at an empty slot or when the probes run out.
int expectedRecord(const std::string& image, const std::string& upperName, int recordCount) {
    const tw::rbbs::UserHash hash = tw::rbbs::userHash(upperName, recordCount);
    if (!hash.lookedUp) return 0;
    std::string key = upperName;
    key.resize(kUserNameWidth, ' ');
    for (int r : hash.probes) {
        TW_FUZZ_REQUIRE(r >= 1 && r <= recordCount);
        const std::string slot =
            image.substr(static_cast<std::size_t>(r - 1) * kUserRecordSize, kUserNameWidth);
        if (slot == std::string(kUserNameWidth, ' ')) return 0;
        if (slot == key) return r;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = tw::fuzz::asText(data, size);
    const std::uint8_t control = tw::fuzz::takeByte(input);
    const std::size_t nameLength = std::min<std::size_t>(control & 0x3F, input.size());
    const bool noUserMarks = (control & 0x40) != 0;
    const std::string name(input.substr(0, nameLength));
    const std::string image(input.substr(nameLength));

    const std::string path = tw::fuzz::writeScratchFile("users", "users", image);

    tw::importer::UsersFile users;
    TW_FUZZ_REQUIRE(tw::importer::openUsersFile(users, path));
    const int recordCount = users.recordCount;

    bool refused = false;
    try {
        tw::importer::requireUsersFile(users);
    } catch (const tw::FatalError& error) {
        tw::fuzz::requireSoundFatal(error);
        TW_FUZZ_REQUIRE(error.message.find(path) != std::string::npos);
        refused = true;
    }
    TW_FUZZ_REQUIRE(refused == !isUsersFile(image));
    TW_FUZZ_REQUIRE(tw::fuzz::readScratchFile(path) == image);

    std::string key = name;
    const int found = tw::importer::findUser(&users, key);
    const std::string upperName = tw::upperAscii(name);
    if (found != 0) {
        TW_FUZZ_REQUIRE(found >= 1 && found <= recordCount);
        std::string padded = upperName;
        padded.resize(kUserNameWidth, ' ');
        TW_FUZZ_REQUIRE(image.compare(static_cast<std::size_t>(found - 1) * kUserRecordSize,
                                      kUserNameWidth, padded) == 0);
    }
    TW_FUZZ_REQUIRE(found == expectedRecord(image, upperName, recordCount));

    tw::importer::markMailWaiting(&users, name, noUserMarks);
    tw::host::closeFile(users.file);

    const std::string after = tw::fuzz::readScratchFile(path);
    TW_FUZZ_REQUIRE(after.size() == image.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (after[i] == image[i]) continue;
        ++changed;
        TW_FUZZ_REQUIRE(!noUserMarks && found != 0);
        TW_FUZZ_REQUIRE(i == static_cast<std::size_t>(found - 1) * kUserRecordSize +
                                 tw::rbbs::kUserFlags);
        TW_FUZZ_REQUIRE(static_cast<std::uint8_t>(after[i]) ==
                        (static_cast<std::uint8_t>(image[i]) | tw::rbbs::kMailWaiting));
    }
    TW_FUZZ_REQUIRE(changed <= 1);
    if (!noUserMarks && found != 0) {
        const auto flags = static_cast<std::uint8_t>(
            after[static_cast<std::size_t>(found - 1) * kUserRecordSize + tw::rbbs::kUserFlags]);
        TW_FUZZ_REQUIRE((flags & tw::rbbs::kMailWaiting) != 0);
    }
    return 0;
}
