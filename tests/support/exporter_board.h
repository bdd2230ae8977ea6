// The scratch board of the end-to-end runs of the real twexport: the board and
// its configuration, the messages files it starts from, and the stored
// messages, the console transcript and the trailers the runs are compared with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing::exporter_runs {

constexpr char kBanner[] = "TWEXPORT v0.82b - Spryful RBBS to Fido Message Exporter\n\n";

constexpr char kRescanning[] = "* Rescanning to FidoNet Messages *\n\n";

constexpr char kEchoTrailer[] =
    "\r\n--- Tidewick v0.82b\r\n * Origin: Our Board (1:234/5)\r\nSEEN-BY: 234/5\r\n\r\n";

constexpr char kNetmailTrailer[] = "\r\n---\r\n * Via Tidewick v0.82b\r\n";

constexpr std::uint16_t kLocal = 0x0100;

// A scratch board: BOARD holds the messages files, FIDO\ECHO and FIDO\NET
// the stored messages; the configuration names them relative to the
// scratch directory, which is the programs' working directory.
struct Board : TestBoard {
    const ScratchDir& scratch = dir;
    Board() : TestBoard({"BOARD", "FIDO", "FIDO/ECHO", "FIDO/NET"}) {}
    void configure(const std::string& areaLines) const {
        writeConfiguration("TIDEWICK.CFG", "Jane Doe\nJANE DOE\n1:234/5\nOur Board\n", areaLines);
    }
    ProgramRun exportRun(std::vector<std::string> switches = {},
                         const std::vector<std::pair<std::string, std::string>>& environment = {},
                         const std::string& program = TWEXPORT_PATH) const {
        switches.insert(switches.begin(), "TIDEWICK.CFG");
        return runIn(program, switches, environment);
    }
};

// Every ordinary file of a directory and its bytes.
inline std::map<std::string, std::string> filesOf(const std::string& hostDirectory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(hostDirectory)) {
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return files;
}

// Record 1 with '.' in every byte the programs do not own.
inline std::string checkpoint(int highest, int nextFree, int lastRecord, int capacity) {
    return checkpointRecord(highest, 2, nextFree, lastRecord, capacity, '.');
}

// A messages file: the given record 1 followed by records from record 2 on.
inline std::string boardFile(const std::string& record1, const std::string& records) {
    return record1 + records;
}

inline std::string blanks(int records) { return std::string(records * kBoardRecordSize, ' '); }

inline RbbsMessage native(int number, std::string text, char status = ' ') {
    RbbsMessage m;
    m.number = number;
    m.status = status;
    m.time = "14:22:07";
    m.text = std::move(text);
    return m;
}

inline RbbsMessage imported(int number, std::string text, std::uint8_t activity = kActiveByte) {
    RbbsMessage m = native(number, std::move(text));
    m.imported = true;
    m.activity = activity;
    return m;
}

// The header of a native message of the fixtures as the exporter writes it.
inline StoredMessage ownHeader(std::uint16_t attribute) {
    StoredMessage m;
    m.from = "John Doe";
    m.to = "All";
    m.subject = "Hello";
    m.date = "05 Mar 91  14:22:07";
    m.destZone = m.origZone = 1;
    m.destNet = m.origNet = 234;
    m.destNode = m.origNode = 5;
    m.attribute = attribute;
    return m;
}

inline std::string echoMessage(const std::string& body, std::uint16_t attribute = kLocal) {
    return storedHeader(ownHeader(attribute)) + body + kEchoTrailer + std::string(1, '\0');
}

inline std::string netmailMessage(StoredMessage header, const std::string& body) {
    return storedHeader(header) + body + kNetmailTrailer + std::string(1, '\0');
}

// Option I: the Via line is a control line stamped with the time of the
// export, which maskViaStamps writes as YYYYMMDD.HHMMSS.
inline std::string netmailMessageI(StoredMessage header, const std::string& body,
                                   const std::string& own = "1:234/5") {
    return storedHeader(header) + body + "\r\n---\r\n\x01Via " + own +
           " @YYYYMMDD.HHMMSS.UTC Tidewick 0.82b\r\n" + std::string(1, '\0');
}

// Each file with the digits of its Via line's time stamp replaced.
inline std::map<std::string, std::string> maskViaStamps(std::map<std::string, std::string> files) {
    constexpr std::string_view kStamp = "YYYYMMDD.HHMMSS";
    for (auto& [name, bytes] : files) {
        const std::size_t via = bytes.find("\x01Via ");
        const std::size_t at = via == std::string::npos ? via : bytes.find('@', via);
        if (at == std::string::npos || bytes.size() < at + 1 + kStamp.size()) continue;
        std::string& stamp = bytes;
        bool digits = true;
        for (std::size_t i = 0; i < kStamp.size(); ++i) {
            const char c = stamp[at + 1 + i];
            digits = digits && (kStamp[i] == '.' ? c == '.' : c >= '0' && c <= '9');
        }
        if (digits) bytes.replace(at + 1, kStamp.size(), kStamp);
    }
    return files;
}

// The console lines of an area that was walked.
inline std::string walkedArea(const std::string& name, const std::string& file,
                              const std::string& dir, const std::string& found,
                              const std::string& exported, const std::string& warnings = "") {
    return "Scanning Area " + name + " [ " + file +
           " ]: New Messages Available\n"
           "  Searching Directory " +
           dir + "...\b\b\b: " + found +
           "\n"
           "  Exporting New RBBS Messages..." +
           warnings + "\b\b\b: " + exported +
           " Exported\n  Updating RBBS Messages File... Done\nProcessing of Area " + name +
           " Complete\n";
}

// ECHO with an imported message and two native ones; QUIET, whose
// high-water-mark record still stands.
struct TwoAreas : Board {
    std::string echoBefore, quietBefore;
    TwoAreas() {
        configure(
            "ECHO,BOARD\\MESSAGES,,100,FIDO\\ECHO,\n"
            "QUIET,BOARD\\QUIET,,100,FIDO\\NET,\n");
        RbbsMessage first = imported(1, "Imported\xE3");
        RbbsMessage second = native(2, "Hello there\xE3Second line\xE3");
        RbbsMessage third = native(3, "Secret\xE3", '*');
        third.subject = "(R)Hello";
        // Records 2-3, 4-5 and 6-7; three records of 'z' behind the chain, of
        // which records 8 and 9 lie within the last record.
        echoBefore = boardFile(checkpoint(3, 8, 9, 23),
                               messageRecords(first) + messageRecords(second) +
                                   messageRecords(third) + std::string(3 * 128, 'z'));
        writeFile(at("BOARD/MESSAGES"), echoBefore);
        quietBefore = boardFile(checkpoint(1, 3, 3, 21),
                                messageRecords(native(1, "")) + highWaterMarkRecord());
        writeFile(at("BOARD/QUIET"), quietBefore);
        writeFile(at("FIDO/ECHO/7.MSG"), "seven");
        writeFile(at("FIDO/ECHO/1.MSG"), "one");
    }
};

// The serial file with the value f0000000 in its first slot, above any clock.
inline const std::string kSerialsBefore = "f0000000 0fffffff\n";

}  // namespace tw::testing::exporter_runs
