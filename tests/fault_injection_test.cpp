// Fault injection and crash tests: the test builds of the programs fail,
// shorten or die at every file operation in turn, on a fresh copy of a small
// board each time; a clean rerun follows, and the board must then hold every
// message that it held or received before, undamaged, none sent twice except
// where the program died between writing a stored message and marking it.
//
// A faulty run that reports success must have left what a clean run leaves,
// apart from the failures the programs may ignore: a stored message or 1.MSG
// that could not be deleted, and a mail-waiting bit that could not be set.
//
// To reproduce a finding by hand, FAULTS_KEEP=PREFIX makes the test leave a
// copy of each pristine board at PREFIX_import and PREFIX_export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/board_builder.h"
#include "tests/support/board_invariants.h"
#include "tests/support/scratch_dir.h"

namespace tw::testing {
namespace {

struct AreaFiles {
    std::string messages;   // relative path of the messages file
    std::string directory;  // relative path of the FidoNet directory
    bool echo = true;
};

struct Scenario {
    std::string name;
    std::string normal;  // the installed program
    std::string faulty;  // its test build with the fault seam
    bool exporter = false;
    std::vector<AreaFiles> areas;
    std::string users;  // relative path of the users file, or empty
    std::function<void(const std::string& root)> build;
};

// What one check found: failures fail the test, notes are printed.
struct Findings {
    std::vector<std::string> failures;
    std::vector<std::string> notes;
};

const char* const kConfigHead =
    "; fault-injection board\nAlice Sysop\nJohn Doe\n1:250/10\nTidewick test board\n";

void writeBoardFile(const std::string& root, const std::string& relative,
                    const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path.string(), bytes);
}

// A messages file whose record 1 carries the board's own bytes ('.'), so
// that a rewrite of record 1 that does not keep them shows.
std::string boardMessages(const std::vector<RbbsMessage>& chain, int highest, int spareRecords) {
    std::string records;
    for (const auto& m : chain) records += messageRecords(m);
    const int nextFree = 2 + static_cast<int>(records.size() / kBoardRecordSize);
    const int last = nextFree + spareRecords;
    std::string image =
        messagesFileImage(records, highest, last, {}, static_cast<int>(chain.size()) + 20);
    image.replace(
        0, kBoardRecordSize,
        checkpointRecord(highest, 2, nextFree, last, static_cast<int>(chain.size()) + 20, '.'));
    return image;
}

RbbsMessage rbbs(int number, const std::string& text) {
    RbbsMessage m;
    m.number = number;
    m.subject = "OLD " + std::to_string(number);
    m.text = text;
    return m;
}

StoredMessage stored(const std::string& to, const std::string& body) {
    StoredMessage m;
    m.to = to;
    m.subject = "Fault test";
    m.origNet = 104;
    m.origNode = 7;
    m.destNet = 250;
    m.destNode = 10;
    m.body = body;
    return m;
}

// The importer's board. ECHO: seven RBBS messages (one killed, one with a
// negative number, the others imported by earlier runs, so that none is a
// post waiting to leave), room for one more record only, a limit of 6, so the
// pack removes two and moves five down, and the large stored message 3
// makes the file grow while it is imported. The limit leaves room enough
// that a rerun which imports a message twice (a kill between the update and
// the deletions) purges old messages only, never one imported by the run. NET: a netmail
// area, 1.MSG an ordinary message. Messages to the sysop set the mail-waiting bit.
void buildImportBoard(const std::string& root) {
    writeBoardFile(root, "TW.CFG",
                   std::string(kConfigHead) +
                       "ECHO,BOARD\\ECHO,BOARD\\USERS,6,FIDO\\ECHO,\n"
                       "NET,BOARD\\NET,BOARD\\USERS,100,FIDO\\NET,M\n");
    RbbsMessage killed = rbbs(10, "old ten\xE3");
    killed.activity = kKilledByte;
    RbbsMessage negative = rbbs(-3, "negative three\xE3");
    RbbsMessage two = rbbs(13, std::string(150, 'x') + "\xE3old thirteen\xE3");
    std::vector<RbbsMessage> chain = {killed,
                                      rbbs(11, "old eleven\xE3"),
                                      negative,
                                      rbbs(12, "old twelve\xE3"),
                                      two,
                                      rbbs(14, "old fourteen\xE3"),
                                      rbbs(15, "old fifteen\xE3")};
    for (RbbsMessage& m : chain) m.imported = m.number > 10;
    writeBoardFile(root, "BOARD/ECHO", boardMessages(chain, 15, 1));
    writeBoardFile(root, "BOARD/NET", boardMessages({rbbs(5, "old five\xE3")}, 5, 3));
    UserRecord john;
    john.name = "JOHN DOE";
    writeBoardFile(root, "BOARD/USERS", usersFileImage(1, {{1, john}}));

    writeBoardFile(root, "FIDO/ECHO/1.MSG", "not a message");
    writeBoardFile(root, "FIDO/ECHO/2.MSG",
                   storedMessageImage(stored("All", "MARK-ECHO-2 short\r\n")));
    std::string large = "MARK-ECHO-3 large\r\n";
    for (int i = 0; i < 60; ++i)
        large += "A line of the long message, number " + std::to_string(i) + "\r\n";
    writeBoardFile(root, "FIDO/ECHO/3.MSG", storedMessageImage(stored("Sysop", large)));
    writeBoardFile(root, "FIDO/ECHO/4.MSG",
                   storedMessageImage(stored("Somebody", "MARK-ECHO-4 last\r\n")));
    writeBoardFile(root, "FIDO/NET/1.MSG",
                   storedMessageImage(stored("John Doe", "MARK-NET-1 netmail\r\n")));
    writeBoardFile(root, "FIDO/NET/2.MSG",
                   storedMessageImage(stored("Alice Sysop", "MARK-NET-2 netmail\r\n")));
}

// The exporter's board. ECHO: native public and private messages, imported
// ones (one killed, which the walk revives), a killed native and a negative
// number in between, so the walk moves kept messages down over those that
// left. NET: a netmail area with an address line.
void buildExportBoard(const std::string& root) {
    writeBoardFile(root, "TW.CFG",
                   std::string(kConfigHead) +
                       "ECHO,BOARD\\ECHO,,100,FIDO\\ECHO,\n"
                       "NET,BOARD\\NET,,100,FIDO\\NET,M\n");
    auto importedMessage = [](int number, const std::string& text, bool active) {
        RbbsMessage m = rbbs(number, text);
        m.time = "14:22:07";
        m.imported = true;
        m.activity = active ? kActiveByte : kKilledByte;
        return m;
    };
    RbbsMessage privateNative = rbbs(22, "NATIVE-ECHO-22 private\xE3");
    privateNative.status = '*';
    RbbsMessage killedNative = rbbs(23, "killed native\xE3");
    killedNative.activity = kKilledByte;
    RbbsMessage longNative =
        rbbs(26, std::string("NATIVE-ECHO-26 long\xE3") + std::string(200, 'y') + "\xE3");
    writeBoardFile(
        root, "BOARD/ECHO",
        boardMessages(
            {rbbs(20, std::string("NATIVE-ECHO-20 public\xE3") + std::string(200, 'p') + "\xE3"),
             importedMessage(21, "kept import\xE3", true), privateNative, killedNative,
             rbbs(-4, "negative\xE3"), importedMessage(25, "killed import\xE3", false), longNative},
            26, 4));
    RbbsMessage privateNet = rbbs(8, "1/23 pvt\xE3NATIVE-NET-8 private\xE3");
    privateNet.status = '*';
    writeBoardFile(root, "BOARD/NET",
                   boardMessages({rbbs(7, "104/1 crash\xE3NATIVE-NET-7 netmail\xE3"),
                                  importedMessage(9, "net import\xE3", true), privateNet},
                                 9, 2));
    writeBoardFile(root, "FIDO/ECHO/1.MSG", "not a message");
    writeBoardFile(root, "FIDO/ECHO/5.MSG", storedMessageImage(stored("All", "already here\r\n")));
    writeBoardFile(root, "FIDO/NET/3.MSG", storedMessageImage(stored("All", "waiting to go\r\n")));
}

bool isStoredMessageName(const std::string& relative) {
    std::string lower = relative;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.size() > 4 && lower.ends_with(".msg");
}

bool inDirectory(const std::string& relative, const std::string& directory) {
    return relative.starts_with(directory + "/") &&
           relative.find('/', directory.size() + 1) == std::string::npos;
}

std::string lookup(const BoardSnapshot& board, const std::string& relative) {
    const auto it = board.find(relative);
    return it == board.end() ? std::string() : it->second;
}

// A message with its number field (offsets 0-4) blanked: imported messages
// are matched by content, whatever number the import history gave them.
std::string withoutNumber(std::string bytes) {
    for (std::size_t i = 0; i < 5 && i < bytes.size(); ++i) bytes[i] = ' ';
    return bytes;
}

// ---------------------------------------------------------------------------
// Invariants after a faulty run and a clean rerun.

void checkImport(const Scenario& s, const BoardSnapshot& before, const BoardSnapshot& reference,
                 const BoardSnapshot& after, Findings& found) {
    for (const AreaFiles& area : s.areas) {
        const std::string beforeImage = lookup(before, area.messages);
        const std::string afterImage = lookup(after, area.messages);
        const Chain original = readChain(beforeImage);
        const Chain clean = readChain(lookup(reference, area.messages));
        const Chain chain = readChain(afterImage);
        if (!boardBytesOfRecordOneKept(beforeImage, afterImage))
            found.failures.push_back(area.messages +
                                     ": bytes of record 1 that belong to the board changed");
        if (chain.brokenRecords != 0)
            found.notes.push_back(area.messages + ": " + std::to_string(chain.brokenRecords) +
                                  " broken records on the chain");

        // The imported messages of the clean run, by marker.
        std::map<std::string, std::string> cleanImports;
        for (const auto& m : clean.messages)
            if (m.imported())
                for (const auto& marker : markersIn(m.bytes, "MARK-"))
                    cleanImports[marker] = withoutNumber(m.bytes);

        std::map<std::string, int> importedCount;
        std::set<int> survivors;  // indexes of original messages still on the chain
        for (const auto& m : chain.messages) {
            const auto exact =
                std::find_if(original.messages.begin(), original.messages.end(),
                             [&](const ChainMessage& o) { return o.bytes == m.bytes; });
            if (exact != original.messages.end()) {
                survivors.insert(static_cast<int>(exact - original.messages.begin()));
                continue;
            }
            const auto markers = markersIn(m.bytes, "MARK-");
            if (m.imported() && markers.size() == 1 && cleanImports.count(markers[0]) != 0 &&
                cleanImports[markers[0]] == withoutNumber(m.bytes)) {
                ++importedCount[markers[0]];
                continue;
            }
            found.failures.push_back(area.messages + ": message " + std::to_string(m.number) +
                                     " at record " + std::to_string(m.record) +
                                     " is neither an old message unchanged nor an imported one as "
                                     "a clean run writes it");
        }

        // Old messages leave only by the pack: removable ones, oldest first.
        bool keptOne = false;
        int purged = 0;
        for (std::size_t i = 0; i < original.messages.size(); ++i) {
            const ChainMessage& o = original.messages[i];
            const bool kept = survivors.count(static_cast<int>(i)) != 0;
            if (kept && o.number >= 1) keptOne = true;
            if (kept) continue;
            ++purged;
            if (o.number < 1 || keptOne)
                found.failures.push_back(area.messages + ": old message " +
                                         std::to_string(o.number) +
                                         " lost (not removable, or a younger message was kept)");
        }
        const int cleanPurged =
            static_cast<int>(original.messages.size()) -
            static_cast<int>(std::count_if(clean.messages.begin(), clean.messages.end(),
                                           [](const ChainMessage& m) { return !m.imported(); }));
        if (purged > cleanPurged)
            found.notes.push_back(area.messages + ": " + std::to_string(purged - cleanPurged) +
                                  " more old messages purged than by a clean run");

        // Every stored message is imported, or still waiting in its directory.
        for (const auto& [relative, bytes] : before) {
            if (!inDirectory(relative, area.directory) || !isStoredMessageName(relative)) continue;
            const auto markers = markersIn(bytes, "MARK-");
            if (markers.empty()) continue;  // 1.MSG of an echo area is no message
            const int copies = importedCount[markers[0]];
            const bool waiting = lookup(after, relative) == bytes;
            if (copies == 0 && !waiting)
                found.failures.push_back(relative + " (" + markers[0] +
                                         ") LOST: not on the chain, not in the directory");
            else if (copies == 0)
                found.failures.push_back(relative + " (" + markers[0] +
                                         ") not imported by the clean rerun");
            if (copies > 1)
                found.notes.push_back(markers[0] + " imported " + std::to_string(copies) +
                                      " times (duplicate)");
        }
    }
    if (!s.users.empty() &&
        !onlyMailWaitingChanged(lookup(before, s.users), lookup(after, s.users)))
        found.failures.push_back(s.users + ": changed beyond the mail-waiting bits");
}

void checkExport(const Scenario& s, const BoardSnapshot& before, const BoardSnapshot& reference,
                 const BoardSnapshot& after, Findings& found) {
    for (const AreaFiles& area : s.areas) {
        const std::string beforeImage = lookup(before, area.messages);
        const std::string afterImage = lookup(after, area.messages);
        const Chain original = readChain(beforeImage);
        const Chain clean = readChain(lookup(reference, area.messages));
        const Chain chain = readChain(afterImage);
        if (!boardBytesOfRecordOneKept(beforeImage, afterImage))
            found.failures.push_back(area.messages +
                                     ": bytes of record 1 that belong to the board changed");
        if (chain.brokenRecords != 0)
            found.notes.push_back(area.messages + ": " + std::to_string(chain.brokenRecords) +
                                  " broken records on the chain");

        // The stored messages a clean run writes, by the native message's marker.
        std::map<std::string, std::string> cleanExports;
        for (const auto& [relative, bytes] : reference)
            if (inDirectory(relative, area.directory) && before.count(relative) == 0)
                for (const auto& marker : markersIn(bytes, "NATIVE-")) cleanExports[marker] = bytes;

        std::map<std::string, int> exported;
        for (const auto& [relative, bytes] : after) {
            if (!inDirectory(relative, area.directory)) continue;
            if (before.count(relative) != 0) {
                if (bytes != before.at(relative))
                    found.failures.push_back(relative +
                                             ": a stored message that was there before changed");
                continue;
            }
            if (bytes.empty()) {
                found.notes.push_back(relative + ": empty stored message left behind");
                continue;
            }
            const auto markers = markersIn(bytes, "NATIVE-");
            if (markers.size() == 1 && cleanExports.count(markers[0]) != 0 &&
                cleanExports[markers[0]] == bytes) {
                ++exported[markers[0]];
            } else {
                found.failures.push_back(
                    relative + ": a stored message that a clean run does not write (torn?)");
            }
        }
        // Pre-existing stored messages stay, except 1.MSG of an echo area.
        for (const auto& [relative, bytes] : before) {
            if (!inDirectory(relative, area.directory) || after.count(relative) != 0) continue;
            if (!(area.echo && relative == area.directory + "/1.MSG"))
                found.failures.push_back(relative +
                                         ": a stored message that was there before is gone");
        }

        // Every native message that a clean run exports left, exactly once
        // unless the program died between writing it and marking it.
        for (const auto& cleanExport : cleanExports) {
            const std::string& marker = cleanExport.first;  // a lambda below takes it by reference
            const int copies = exported[marker];
            if (copies > 1)
                found.notes.push_back(marker + " exported " + std::to_string(copies) +
                                      " times (duplicate)");
            if (copies >= 1) continue;
            const bool exportable = std::any_of(
                chain.messages.begin(), chain.messages.end(), [&](const ChainMessage& m) {
                    const auto markers = markersIn(m.bytes, "NATIVE-");
                    return m.active() && !m.imported() && markers.size() == 1 &&
                           markers[0] == marker;
                });
            found.failures.push_back(
                marker + (exportable ? " still waiting on the chain after the clean rerun"
                                     : " LOST: neither exported nor exportable"));
        }

        // The messages that stay are those a clean run keeps, byte for byte;
        // besides them only killed copies of messages that did leave.
        std::multiset<std::string> expected;
        for (const auto& m : clean.messages) expected.insert(m.bytes);
        for (const auto& m : chain.messages) {
            const auto it = expected.find(m.bytes);
            if (it != expected.end()) {
                expected.erase(it);
                continue;
            }
            // A killed message over the records of messages that left: a
            // killed copy of one, or the filler that closing a gap leaves
            // when a run dies midway (the header of the first message that
            // left, over whatever records the hole held).
            const auto markers = markersIn(m.bytes, "NATIVE-");
            const std::string numberSuffix = std::string("-").append(std::to_string(m.number));
            const bool headerOfOneThatLeft =
                std::any_of(cleanExports.begin(), cleanExports.end(), [&](const auto& e) {
                    return e.first.ends_with(numberSuffix) && exported[e.first] >= 1;
                });
            // Or a killed, half-written copy of a message that moved: the
            // header flip of a gap close cut short leaves the message itself
            // in place and this killed record in front of it.
            const bool halfMovedCopy =
                !m.active() &&
                std::any_of(clean.messages.begin(), clean.messages.end(),
                            [&](const ChainMessage& c) { return c.number == m.number; });
            const bool leftOver =
                halfMovedCopy || (!m.active() && !m.imported() &&
                                  (headerOfOneThatLeft ||
                                   (!markers.empty() && std::all_of(markers.begin(), markers.end(),
                                                                    [&](const std::string& k) {
                                                                        return exported[k] >= 1;
                                                                    }))));
            if (!leftOver)
                found.failures.push_back(area.messages + ": message " + std::to_string(m.number) +
                                         " at record " + std::to_string(m.record) +
                                         " is not one that a clean run keeps");
        }
        for (const auto& bytes : expected)
            found.failures.push_back(area.messages + ": kept message " +
                                     std::to_string(boardNumberAt(bytes, 1)) + " lost or changed");
        (void)original;
    }
}

// A faulty run that ended as a success must have left what a clean run
// leaves, but for the failures that the programs may ignore.
void checkSuccessMatchesClean(const Scenario& s, const BoardSnapshot& before,
                              const BoardSnapshot& reference, const BoardSnapshot& after,
                              Findings& found) {
    std::set<std::string> names;
    for (const auto& [relative, bytes] : reference) names.insert(relative);
    for (const auto& [relative, bytes] : after) names.insert(relative);
    for (const std::string& relative : names) {
        const bool inAfter = after.count(relative) != 0;
        const bool inReference = reference.count(relative) != 0;
        if (inAfter && inReference && after.at(relative) == reference.at(relative)) continue;
        // A mail-waiting bit that could not be set.
        if (relative == s.users && inAfter && inReference &&
            onlyMailWaitingChanged(reference.at(relative), after.at(relative)))
            continue;
        // A stored message (or 1.MSG) that could not be deleted.
        if (inAfter && !inReference && before.count(relative) != 0 &&
            before.at(relative) == after.at(relative))
            continue;
        found.failures.push_back("reported success, but " + relative +
                                 " is not as a clean run leaves it");
    }
}

// ---------------------------------------------------------------------------

struct Outcome {
    int runs = 0;
    int fired = 0;
};

bool succeeded(const Scenario& s, int exitCode) {
    return exitCode == 0 || (s.exporter && exitCode == 2);
}

void runScenario(const Scenario& s) {
    ScratchDir scratch;
    const std::string pristine = scratch.at("pristine");
    const std::string work = scratch.at("work");
    makeDirectory(pristine);
    s.build(pristine);
    if (const char* keep = std::getenv("FAULTS_KEEP"))
        copyBoard(pristine, std::string(keep) + "_" + s.name.substr(2));
    const BoardSnapshot before = snapshotBoard(pristine);
    const std::vector<std::string> args{"tw.cfg"};

    copyBoard(pristine, work);
    const ProgramRun clean = runProgram(work, s.normal, args);
    ASSERT_TRUE(succeeded(s, clean.exitCode)) << clean.output;
    const BoardSnapshot reference = snapshotBoard(work);
    {
        // The fixture must do what it is meant to: everything moves.
        Findings self;
        if (s.exporter)
            checkExport(s, before, reference, reference, self);
        else
            checkImport(s, before, reference, reference, self);
        ASSERT_TRUE(self.failures.empty()) << self.failures.front();
    }

    copyBoard(pristine, work);
    const std::string countFile = scratch.at("counts");
    const ProgramRun counted =
        runProgram(work, s.faulty, args, {{"TIDEWICK_FAULT_COUNT", countFile}});
    ASSERT_EQ(counted.exitCode, clean.exitCode);
    ASSERT_EQ(snapshotBoard(work), reference)
        << "the test build without a fault differs from the program";
    const std::map<std::string, long> counts = readFaultCounts(countFile);
    ASSERT_GT(counts.at("any"), 0);

    struct Plan {
        std::string kind;
        std::string mode;
        long total;
    };
    std::vector<Plan> plans;
    for (const char* kind : {"open", "read", "write", "resize", "flush", "remove"})
        plans.push_back({kind, "", counts.at(kind)});
    plans.push_back({"write", "short", counts.at("write")});
    plans.push_back({"any", "kill", counts.at("any")});

    std::cout << s.name << " operations:";
    for (const auto& [kind, count] : counts) std::cout << " " << kind << " " << count;
    std::cout << "\n";

    for (const Plan& plan : plans) {
        Outcome outcome;
        for (long k = 1; k <= plan.total; ++k) {
            const std::string fault =
                plan.kind + ":" + std::to_string(k) + (plan.mode.empty() ? "" : ":" + plan.mode);
            copyBoard(pristine, work);
            const ProgramRun faulty = runProgram(work, s.faulty, args, {{"TIDEWICK_FAULT", fault}});
            const bool fired = faulty.errors.find("fault injected") != std::string::npos;
            ++outcome.runs;
            if (fired) ++outcome.fired;
            Findings found;
            if (!fired) found.failures.push_back("the planned fault never fired");
            if (plan.mode == "kill" && fired && faulty.exitCode != kKilledExitCode)
                found.failures.push_back("the kill did not kill (exit " +
                                         std::to_string(faulty.exitCode) + ")");
            if (succeeded(s, faulty.exitCode))
                checkSuccessMatchesClean(s, before, reference, snapshotBoard(work), found);

            const ProgramRun rerun = runProgram(work, s.normal, args);
            if (!succeeded(s, rerun.exitCode))
                found.failures.push_back("the clean rerun failed with exit " +
                                         std::to_string(rerun.exitCode) + ": " + rerun.output);
            const BoardSnapshot after = snapshotBoard(work);
            if (s.exporter)
                checkExport(s, before, reference, after, found);
            else
                checkImport(s, before, reference, after, found);

            for (const std::string& note : found.notes)
                std::cout << s.name << " " << fault << " (faulty exit " << faulty.exitCode
                          << "): " << note << "\n";
            for (const std::string& failure : found.failures)
                ADD_FAILURE() << s.name << " " << fault << " (faulty exit " << faulty.exitCode
                              << "): " << failure << "\n--- faulty run output:\n"
                              << faulty.output;
        }
    }
}

Scenario importScenario() {
    Scenario s;
    s.name = "twimport";
    s.normal = TWIMPORT_PATH;
    s.faulty = TWIMPORT_FAULTS_PATH;
    s.areas = {{"BOARD/ECHO", "FIDO/ECHO", true}, {"BOARD/NET", "FIDO/NET", false}};
    s.users = "BOARD/USERS";
    s.build = buildImportBoard;
    return s;
}

Scenario exportScenario() {
    Scenario s;
    s.name = "twexport";
    s.normal = TWEXPORT_PATH;
    s.faulty = TWEXPORT_FAULTS_PATH;
    s.exporter = true;
    s.areas = {{"BOARD/ECHO", "FIDO/ECHO", true}, {"BOARD/NET", "FIDO/NET", false}};
    s.build = buildExportBoard;
    return s;
}

// Each failed read and each failed delete is told by name: a read error
// ends the area's work (exit 1) and is never taken for the end of a file; a
// stored message that was imported and cannot be deleted gives a warning
// and the run goes on.
TEST(FaultInjection, FailedReadsAndDeletesNameTheFile) {
    struct Case {
        Scenario scenario;
        const char* kind;
        int exitCode;
        std::vector<std::string> told;  // each told by at least one run of the sweep
    } cases[] = {
        {importScenario(),
         "read",
         1,
         {"\nError: Can't Read Fido Message File FIDO\\ECHO\\2.MSG (Injected fault)\n",
          "\nError: Can't Read RBBS Messages File BOARD\\ECHO (Injected fault)\n"}},
        {importScenario(),
         "remove",
         0,
         {"\nWarning: Can't Delete Fido Message File FIDO\\ECHO\\2.MSG (Injected fault)\n"}},
        {exportScenario(),
         "read",
         1,
         {"\nError: Can't Read RBBS Messages File BOARD\\ECHO (Injected fault)\n"}},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const std::string pristine = scratch.at("pristine");
        const std::string work = scratch.at("work");
        makeDirectory(pristine);
        c.scenario.build(pristine);
        copyBoard(pristine, work);
        const std::string countFile = scratch.at("counts");
        runProgram(work, c.scenario.faulty, {"TW.CFG"}, {{"TIDEWICK_FAULT_COUNT", countFile}});
        const long total = readFaultCounts(countFile).at(c.kind);
        std::set<std::string> told;
        for (long k = 1; k <= total; ++k) {
            copyBoard(pristine, work);
            const std::string fault = std::string(c.kind) + ":" + std::to_string(k);
            const ProgramRun run =
                runProgram(work, c.scenario.faulty, {"TW.CFG"}, {{"TIDEWICK_FAULT", fault}});
            for (const std::string& text : c.told) {
                if (run.output.find(text) == std::string::npos) continue;
                told.insert(text);
                EXPECT_EQ(run.exitCode, c.exitCode) << c.scenario.name << " " << fault << "\n"
                                                    << run.output;
            }
        }
        for (const std::string& text : c.told)
            EXPECT_EQ(told.count(text), 1u) << c.scenario.name << text;
    }
}

TEST(FaultInjection, ImporterLosesNothingAtAnyFailedOrInterruptedOperation) {
    runScenario(importScenario());
}

TEST(FaultInjection, ExporterLosesNothingAtAnyFailedOrInterruptedOperation) {
    runScenario(exportScenario());
}

}  // namespace
}  // namespace tw::testing
