#include "exporter/msgid_serial.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/base/fatal.h"
#include "common/host/host_file.h"
#include "common/run/board_locks.h"
#include "common/run/console.h"

namespace tw::exporter {

namespace {

constexpr std::size_t kSlotSize = 18;  // "%08x %08x\n"
constexpr std::size_t kSlotCount = 2;
constexpr std::size_t kHexDigits = 8;
constexpr std::size_t kCheckAt = kHexDigits + 1;

// Accepts small letters only, as slotText writes them; capitals make the slot invalid. Eight
// digits fill the 32 bits exactly, so longer text would lose its high digits.
std::optional<std::uint32_t> hexNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::optional<std::uint32_t> readSlot(std::string_view slot) {
    if (slot.size() != kSlotSize || slot[kHexDigits] != ' ' || slot.back() != '\n') {
        return std::nullopt;
    }
    const auto value = hexNumber(slot.substr(0, kHexDigits));
    const auto check = hexNumber(slot.substr(kCheckAt, kHexDigits));
    // For the value 00000100 the check has to read fffffeff; a slot mixed from two writes fails
    // here.
    if (!value || !check || *check != static_cast<std::uint32_t>(~*value)) return std::nullopt;
    return value;
}

std::string slotText(std::uint32_t value) {
    return console::format("%08x %08x\n", static_cast<unsigned>(value),
                           static_cast<unsigned>(~value));
}

[[noreturn]] void cannotWrite(const SerialFile& file, std::string_view reason) {
    fail(console::withReason("\nError: Can't Write MSGID Serial File " + file.name + "\n", reason));
}

using Slots = std::array<std::optional<std::uint32_t>, kSlotCount>;

// The valid slots of an open serial file.
Slots readSlots(const SerialFile& file, host::File& handle) {
    Slots slots{};
    std::string bytes(kSlotSize * kSlotCount, '\0');
    const host::ReadResult got = host::readAt(handle, 0, bytes.data(), bytes.size());
    // A file that cannot be read could hold serials above the clock.
    if (got.failed)
        fail(console::withReason("\nError: Can't Read MSGID Serial File " + file.name + "\n",
                                 got.reason));
    bytes.resize(got.count);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        if (bytes.size() >= (i + 1) * kSlotSize) {
            slots[i] = readSlot(std::string_view(bytes).substr(i * kSlotSize, kSlotSize));
        }
    }
    return slots;
}

// The serial to go on from, and the slot that does not hold it.
void takeSlots(SerialFile& file, const Slots& slots) {
    const bool secondHolds = slots[1] && (!slots[0] || *slots[1] > *slots[0]);
    file.next = file.end = secondHolds ? *slots[1] : slots[0].value_or(0);
    file.freeSlot = (secondHolds || !slots[0]) ? 0 : 1;
}

void load(SerialFile& file) {
    file.loaded = true;
    Slots slots{};
    host::File handle;
    if (host::openFile(handle, file.name, host::OpenMode::ReadBinary)) {
        slots = readSlots(file, handle);
        host::closeFile(handle);
        if (!slots[0] && !slots[1]) {
            console::print("\nWarning: MSGID Serial File " + file.name +
                           " Damaged... Serials Go On From the Clock\n");
        }
    }
    takeSlots(file, slots);
}

// Another twexport may have reserved a block since this run read the file
// (one that works on other areas of the same configuration): a reservation
// reads the file again under its lock and goes on behind whatever it holds
// then. Nothing else is waited for while that lock is held, so it cannot
// take part in a wait for the board's files.
void reserve(SerialFile& file, std::time_t now) {
    host::File handle;
    bool created = false;
    if (const host::Outcome opened =
            host::openFile(handle, file.name, host::OpenMode::ReadWriteCreate, &created);
        !opened) {
        cannotWrite(file, opened.reason);
    }
    if (!rbbs::waitForLock(handle)) {
        fail("\nError: MSGID Serial File " + file.name + " In Use by Another Program\n");
    }
    // Read again even when this run created the file: another may have
    // taken the lock between the creation and this run's lock.
    const Slots slots = readSlots(file, handle);
    const std::uint32_t endSoFar = file.end;
    if (slots[0] || slots[1]) takeSlots(file, slots);
    file.end = std::max(file.end, endSoFar);
    const std::uint32_t start = std::max(file.end, static_cast<std::uint32_t>(now));
    const std::uint32_t end = start + kSerialBlock;
    const std::string slot = slotText(end);
    host::Outcome written = host::writeAt(
        handle, static_cast<std::int64_t>(file.freeSlot) * kSlotSize, slot.data(), slot.size());
    // A new file's name must be durable too.
    if (written) written = created ? host::flushFileSystem(handle) : host::flushFile(handle);
    host::closeFile(handle);
    if (!written) cannotWrite(file, written.reason);
    file.next = start;
    file.end = end;
    file.freeSlot = 1 - file.freeSlot;
}

}  // namespace

std::string serialFileName(std::string_view configurationFile) {
    // The separator is kept, so "C:X.CFG" gives "C:" plus the file name; without one the bare name
    // results.
    const auto separator = configurationFile.find_last_of("\\/:");
    const std::string_view directory = separator == std::string_view::npos
                                           ? std::string_view{}
                                           : configurationFile.substr(0, separator + 1);
    return std::string(directory) + std::string(kSerialFileName);
}

std::uint32_t takeSerial(SerialFile& file, std::time_t now) {
    if (!file.loaded) load(file);
    if (file.next == file.end) reserve(file, now);
    return file.next++;
}

}  // namespace tw::exporter
