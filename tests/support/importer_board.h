// The scratch board of the end-to-end runs of the real twimport: the board,
// its configuration and the messages that the runs start from and end with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/bytes.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/host_skips.h"
#include "tests/support/host_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_board.h"

namespace tw::testing::importer_runs {

// The NUL that ends a stored message's text, kept in the last line-end
// group of an imported text.
inline const std::string kTextEnd(1, '\0');

inline const std::string kBanner = "TWIMPORT v0.82b - Spryful Fido to RBBS Message Importer\n\n";

inline std::string step(const std::string& text, const std::string& result) {
    return "  " + text + "...\b\b\b: " + result + "\n";
}

// A board in a scratch directory: BOARD\MESSAGES, BOARD\USERS and FidoNet
// directories below FIDO, configured by TW.CFG.
struct Board : TestBoard {
    Board() : TestBoard({"BOARD"}) {}

    void config(const std::vector<std::string>& areaLines) {
        std::string text;
        for (const auto& line : areaLines) text += line + "\n";
        writeConfiguration("TW.CFG",
                           "; Tidewick test board\nAlice Sysop\nJohn Doe\n1:250/10\nOrigin line\n",
                           text);
    }
    std::string fido(const std::string& area) const { return dir.at("FIDO/" + area); }
    void stored(const std::string& area, int n, const std::string& image) {
        makeDirectory(fido(area));
        writeFile(fido(area) + "/" + std::to_string(n) + ".MSG", image);
    }
    std::vector<std::string> listing(const std::string& area) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(fido(area)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    ProgramRun import(std::vector<std::string> extra = {}) const {
        extra.insert(extra.begin(), "tw.cfg");
        return runIn(TWIMPORT_PATH, extra);
    }
    std::string messages() const { return readFile(dir.at("BOARD/MESSAGES")); }
    std::string users() const { return readFile(dir.at("BOARD/USERS")); }
};

// The header-copy line of a stored message, escaped as the board keeps it.
inline std::string copyLine(const StoredMessage& m) {
    std::string line = "\x01";
    for (char c : storedHeader(m)) {
        if (c == '\xE3') {
            line += "\x01\x1C";
        } else if (c == '\x01') {
            line += "\x01\xFE";
        } else {
            line += c;
        }
    }
    return line + "\xE3";
}

// The RBBS message that a stored message becomes (default header fields).
inline RbbsMessage imported(int number, const std::string& text) {
    RbbsMessage m;
    m.number = number;
    m.from = "JOHN DOE";
    m.to = "ALL";
    m.time = "14:22:07";
    m.imported = true;
    m.date = "03-05-91";
    m.subject = "HELLO";
    m.password = "^LSXJ^";
    m.text = text;
    m.recordCountText = tw::numberText(recordCountOf(m));
    return m;
}

// A message that an earlier run imported.
inline RbbsMessage old(int number) {
    RbbsMessage m;
    m.number = number;
    m.imported = true;
    m.text = "old " + std::to_string(number) + "\xE3";
    return m;
}

// A caller's post, not exported yet.
inline RbbsMessage post(int number) {
    RbbsMessage m;
    m.number = number;
    m.subject = "POST";
    m.text = "post " + std::to_string(number) + "\xE3";
    return m;
}

// A messages file image whose record 1 carries the board's own bytes ('.').
inline std::string boardImage(const std::vector<RbbsMessage>& chain, int highest, int lastRecord,
                              int capacity, const std::string& atNextFree = highWaterMarkRecord()) {
    std::string records;
    for (const auto& m : chain) records += messageRecords(m);
    std::string image = messagesFileImage(records, highest, lastRecord, atNextFree, capacity);
    const int nextFree = 2 + static_cast<int>(records.size() / 128);
    image.replace(0, 128, checkpointRecord(highest, 2, nextFree, lastRecord, capacity, '.'));
    return image;
}

inline StoredMessage storedWith(const std::string& body) {
    StoredMessage m;
    m.body = body;
    return m;
}

// The users file: JOHN DOE (also the sysop's users-file name) is found at
// the second probe, record 47, behind MARY at 50 (100 records).
inline std::string usersBefore() {
    return usersFileImage(100,
                          {{50, UserRecord{"MARY", 0x00}}, {47, UserRecord{"JOHN DOE", 0x41}}});
}

inline std::string usersMarked() {
    return usersFileImage(100,
                          {{50, UserRecord{"MARY", 0x00}}, {47, UserRecord{"JOHN DOE", 0x43}}});
}

}  // namespace tw::testing::importer_runs
