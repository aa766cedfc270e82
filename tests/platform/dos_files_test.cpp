#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/whole_files.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/work_steps.h"
#include "rig/rig.h"
#include "rig/unix_socket.h"

namespace {

namespace fs = std::filesystem;
using platform::DosFindData;

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> read_lines(const char* dos_path, const char* mode) {
    std::vector<std::string> lines;
    FILE* f = platform::dos_fopen(dos_path, mode);
    if (f == nullptr) return lines;
    char line[100];
    while (std::fgets(line, sizeof line, f) != nullptr) lines.emplace_back(line);
    std::fclose(f);
    return lines;
}

struct Found {
    std::string name;
    uint64_t size_bytes;
    uint8_t attrib;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{" << f.name << ", " << f.size_bytes << ", " << int(f.attrib) << "}";
}

std::vector<Found> search(const char* pattern, uint8_t attrib) {
    std::vector<Found> found;
    DosFindData find;
    for (bool ok = platform::dos_findfirst(pattern, &find, attrib); ok; ok = platform::dos_findnext(&find)) {
        found.push_back(Found{find.name.data(), find.size_bytes, find.attrib});
    }
    return found;
}

// Drive C: is <base>/c with the program directory "bravinox" in it; drive A:
// and the printer spool live beside it.
class DosFilesTest : public testing::Test {
protected:
    void SetUp() override {
        platform::install_machine(m.get());
        fs::create_directories(c_root());
        fs::create_directories(a_root());
        m->dos.drive_c_root = c_root();
        m->dos.drive_a_root = a_root();
        m->dos.printer_spool = base.path() / "printer.spool";
    }
    void TearDown() override { platform::install_machine(nullptr); }

    fs::path c_root() const { return base.path() / "c"; }
    fs::path a_root() const { return base.path() / "floppy"; }
    fs::path data() const { return c_root() / "bravinox" / "data"; }

    rig::TempDir base;
    rig::KeptMachine m = rig::make_kept_machine();
};

TEST_F(DosFilesTest, PathsAreMatchedWithoutRegardToCase) {
    write_file(data() / "mem.dat", "M");
    write_file(c_root() / "data" / "mem.dat", "R");
    struct Case {
        const char* dos_path;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"C:\\BRAVINOX\\DATA\\MEM.DAT", data() / "mem.dat"},
        {"c:\\Bravinox\\Data\\Mem.Dat", data() / "mem.dat"},
        {"\\BRAVINOX\\DATA\\MEM.DAT", data() / "mem.dat"},
        {"DATA\\MEM.DAT", c_root() / "data" / "mem.dat"},
        {"C:/bravinox/data/MEM.DAT", data() / "mem.dat"},
        {"C:\\BRAVINOX\\.\\DATA\\..\\DATA\\MEM.DAT", data() / "mem.dat"},
        {"C:\\BRAVINOX\\DATA\\NEW.DAT", data() / "NEW.DAT"},
        {"C:\\bravinox\\data\\mem.dat", data() / "mem.dat"},
        {"C:\\bravinox\\data\\MEM.DAT", data() / "mem.dat"},
        {"C:\\bravinox\\data\\new.dat", data() / "new.dat"},
        {"C:\\BRAVINOX\\DATA\\..", c_root() / "bravinox"},
        {"C:\\bravinox\\Mem.Dat\\..\\DATA\\MEM.DAT", data() / "mem.dat"},
        {"C:\\BRAVINOX\\NEWDIR\\Show.Lst", c_root() / "bravinox" / "NEWDIR" / "Show.Lst"},
        {"C:\\", c_root()},
        {"C:", c_root()},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::to_host_path(c.dos_path), c.expected) << c.dos_path;
}

TEST_F(DosFilesTest, PathsAreBuiltOnTheProgramDirectoryAsTheConsoleBuildsThem) {
    write_file(data() / "mem.dat", "MEMORIES");
    const std::string program = platform::dos_program_path(c_root() / "bravinox" / "bravinox");
    EXPECT_EQ(program, "C:\\BRAVINOX\\BRAVINOX.EXE");

    // Drive and directory of the program path, without the trailing backslash.
    const std::string home = program.substr(0, program.rfind('\\'));
    EXPECT_EQ(home, "C:\\BRAVINOX");
    char path[80];
    std::snprintf(path, sizeof path, "%s\\data\\%s.dat", home.c_str(), "MEM");
    FILE* f = platform::dos_fopen(path, "rb");
    ASSERT_NE(f, nullptr) << path;
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 8u);
    std::fclose(f);
    EXPECT_STREQ(buffer, "MEMORIES");
}

TEST_F(DosFilesTest, ProgramPathOfBinariesInsideAndOutsideTheRoot) {
    EXPECT_EQ(platform::dos_program_path(c_root() / "bravinox.exe"), "C:\\BRAVINOX.EXE");
    EXPECT_EQ(platform::dos_program_path(c_root() / "tools" / "." / "quandrix"), "C:\\TOOLS\\QUANDRIX.EXE");
    EXPECT_EQ(platform::dos_program_path(base.path() / "bravinox"), "");
    EXPECT_EQ(platform::dos_program_path(c_root()), "");
    m->dos.drive_c_root.clear();
    EXPECT_EQ(platform::dos_program_path(base.path() / "c" / "bravinox"), "");
}

// A path into the program directory is matched from the program directory
// as the host spells it: nothing above it is looked at, and a folder beside
// it whose name differs only in case is never taken for it.
TEST_F(DosFilesTest, APathIntoTheProgramDirectoryLooksAtNothingAboveIt) {
    m->dos.program_folder = "bravinox";
    write_file(data() / "mem.dat", "M");
    write_file(c_root() / "BRAVINOX" / "data" / "mem.dat", "twin");
    fs::create_directories(data() / "Shows");
    struct Case {
        const char* dos_path;
        fs::path expected;
        uint64_t folder_looks;  // only of folders whose names inside are new or spelled otherwise
    };
    const Case cases[] = {
        {"C:\\BRAVINOX\\data\\mem.dat", data() / "mem.dat", 0},
        {"C:\\Bravinox\\data\\NEW.DAT", data() / "NEW.DAT", 1},
        {"\\BRAVINOX\\data\\mem.dat", data() / "mem.dat", 0},
        {"C:\\BRAVINOX\\DATA\\SHOWS\\A.DAT", data() / "Shows" / "A.DAT", 3},
        {"C:\\BRAVINOX\\data\\..\\data\\mem.dat", data() / "mem.dat", 0},
        {"C:\\BRAVINOXX\\X.DAT", c_root() / "BRAVINOXX" / "X.DAT", 1},  // beside it: the root is looked at
    };
    for (const Case& c : cases) {
        const uint64_t looks_before = m->dos.folder_looks;
        EXPECT_EQ(platform::to_host_path(c.dos_path), c.expected) << c.dos_path;
        EXPECT_EQ(m->dos.folder_looks - looks_before, c.folder_looks) << c.dos_path;
    }
    FILE* f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\MEM.DAT", "rb");
    ASSERT_NE(f, nullptr);
    char read[2] = {};
    EXPECT_EQ(std::fread(read, 1, 1, f), 1u);
    std::fclose(f);
    EXPECT_STREQ(read, "M");
}

// The count of a name's changes is found from its spelling: no look at the
// disk, and the same count whatever the letter case.
TEST_F(DosFilesTest, ANamesChangesAreCountedWithNoLookAtTheDisk) {
    m->dos.program_folder = "bravinox";
    write_file(data() / "MEM.$$$", "copy");
    ASSERT_TRUE(platform::dos_rename("C:\\BRAVINOX\\DATA\\MEM.$$$", "C:\\BRAVINOX\\DATA\\MEM.K01"));
    const uint64_t looks_before = m->dos.folder_looks;
    const uint64_t changes = platform::dos_name_changes("C:\\BRAVINOX\\DATA\\MEM.K01");
    EXPECT_GT(changes, 0u);
    EXPECT_EQ(platform::dos_name_changes("c:\\bravinox\\Data\\mem.k01"), changes);
    EXPECT_EQ(platform::dos_name_changes("C:\\BRAVINOX\\DATA\\SUB\\..\\MEM.K01"), changes);
    EXPECT_EQ(platform::dos_name_changes("C:\\BRAVINOX\\DATA\\NEW<.DAT"), 0u);  // a name DOS refuses
    EXPECT_EQ(m->dos.folder_looks, looks_before);
}

TEST_F(DosFilesTest, ExactSpellingWinsWhenTwoEntriesDifferOnlyInCase) {
    write_file(data() / "mem.dat", "small");
    write_file(data() / "Mem.dat", "capital");
    EXPECT_EQ(platform::to_host_path("C:\\BRAVINOX\\DATA\\mem.dat"), data() / "mem.dat");
    EXPECT_EQ(platform::to_host_path("C:\\BRAVINOX\\DATA\\Mem.dat"), data() / "Mem.dat");
    EXPECT_EQ(platform::to_host_path("C:\\BRAVINOX\\DATA\\MEM.DAT"), data() / "Mem.dat");  // first in byte order
}

// The spelling in capitals is found without a look through the folder; it
// must still be the one a look would choose: the first in byte order.
TEST_F(DosFilesTest, AMisspelledNameTakesTheFirstSpellingInByteOrder) {
    struct Case {
        std::vector<std::string> entries;
        const char* asked;
        const char* found;
    };
    const std::vector<Case> cases = {
        {{"MEM.DAT", "Mem.dat", "mem.daT"}, "mem.dat", "MEM.DAT"},
        {{"Mem.dat", "mem.daT"}, "mem.dat", "Mem.dat"},
        {{"mem.dat", "MEM.DAT"}, "Mem.dat", "MEM.DAT"},
        {{"mEM.DAT"}, "Mem.dat", "mEM.DAT"},
        {{"MEM.DAT"}, "Mem.Dat", "MEM.DAT"},
        {{"mem.dat"}, "MEM.DAT", "mem.dat"},
        {{}, "Mem.dat", "Mem.dat"},
    };
    for (const Case& c : cases) {
        fs::remove_all(data());
        fs::create_directories(data());
        for (const std::string& entry : c.entries) write_file(data() / entry, entry);
        EXPECT_EQ(platform::to_host_path(std::string("C:\\BRAVINOX\\DATA\\") + c.asked), data() / c.found)
            << c.asked;
    }
    // A link that leads nowhere is an entry all the same.
    fs::remove_all(data());
    fs::create_directories(data());
    write_file(data() / "Mem.dat", "capital");
    fs::create_symlink(data() / "nowhere", data() / "MEM.DAT");
    EXPECT_EQ(platform::to_host_path("C:\\BRAVINOX\\DATA\\mem.dat"), data() / "MEM.DAT");
}

// Two entries of one name in other letter case: every one but the one the
// console's spelling leads to is named, each reached by its own path.
TEST_F(DosFilesTest, CaseTwinsAreEveryEntryButTheOneTheSpellingLeadsTo) {
    struct Case {
        std::vector<std::string> entries;
        std::vector<std::string> patterns;
        std::vector<std::string> spellings;
        std::vector<std::string> twins;
    };
    const std::vector<Case> cases = {
        {{"mem.dat", "MEM.DAT"}, {"MEM.DAT"}, {"mem.dat"}, {"MEM.DAT"}},
        {{"mem.dat", "MEM.DAT", "Mem.Dat"}, {"MEM.DAT"}, {"mem.dat"}, {"MEM.DAT", "Mem.Dat"}},
        // No entry spelled as asked: the first in byte order stays, as a lookup takes it.
        {{"Mem.dat", "mem.DAT"}, {"MEM.DAT"}, {"mem.dat"}, {"mem.DAT"}},
        {{"mem.dat", "MEM.DAT"}, {"MEM.DAT"}, {}, {"mem.dat"}},
        // Wildcards; names no pattern matches, and names alone in their spelling, are left.
        {{"mem-0250.dat", "MEM-0250.DAT", "show.lst", "SHOW.LST", "a.txt", "A.TXT", "cuemem.dat"},
         {"MEM-*.DAT", "*.LST", "CUEMEM.DAT"},
         {"show.lst"},
         {"SHOW.LST", "mem-0250.dat"}},
        {{"setup.dat", "presets.dat"}, {"*.DAT"}, {"setup.dat"}, {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(data());
        fs::create_directories(data());
        for (const std::string& entry : c.entries) write_file(data() / entry, entry);
        std::vector<std::string> expected;
        for (const std::string& twin : c.twins) expected.push_back("C:\\BRAVINOX\\DATA\\" + twin);
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> twins;
        for (const platform::DosCaseTwin& twin : platform::dos_case_twins("C:\\BRAVINOX\\DATA", c.patterns, c.spellings)) {
            EXPECT_FALSE(twin.same_file) << twin.path;
            EXPECT_NE(platform::to_host_path(twin.kept), platform::to_host_path(twin.path));
            twins.push_back(twin.path);
        }
        EXPECT_EQ(twins, expected) << ::testing::PrintToString(c.entries);
        for (const std::string& twin : twins) {
            EXPECT_EQ(platform::to_host_path(twin), data() / twin.substr(twin.rfind('\\') + 1)) << "reached by its own path";
        }
    }
    // A twin that is a second name of the file that stays (a hard link) is told apart.
    fs::remove_all(data());
    fs::create_directories(data());
    write_file(data() / "mem.dat", "memories");
    fs::create_hard_link(data() / "mem.dat", data() / "MEM.DAT");
    write_file(data() / "Mem.Dat", "memories");
    const std::vector<platform::DosCaseTwin> linked = platform::dos_case_twins("C:\\BRAVINOX\\DATA", {"MEM.DAT"}, {"mem.dat"});
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0].path, "C:\\BRAVINOX\\DATA\\MEM.DAT");
    EXPECT_TRUE(linked[0].same_file) << "a hard link of the kept file";
    EXPECT_EQ(linked[0].kept, "C:\\BRAVINOX\\DATA\\mem.dat");
    EXPECT_EQ(linked[1].path, "C:\\BRAVINOX\\DATA\\Mem.Dat");
    EXPECT_FALSE(linked[1].same_file) << "the same bytes in a file of its own";
}

TEST_F(DosFilesTest, RefusedPaths) {
    const std::vector<const char*> refused = {
        "C:\\..\\outside.txt",
        "..\\outside.txt",
        "C:\\BRAVINOX\\..\\..\\outside.txt",
        "D:\\FILE.DAT",
        "C:\\BRAVINOX\\DATA\\*.DAT",
        "C:\\BRAVINOX\\DATA\\MEM?.DAT",
        "C:\\BRAVINOX\\DATA\\A+B.DAT",
        "C:\\BRAVINOX\\DATA\\MY SHOW",
        "C:\\BRAVINOX\\DATA\\.hidden",
        "C:\\BRAVINOX\\DATA\\x:y",
        "prn",
    };
    for (const char* path : refused) {
        EXPECT_EQ(platform::to_host_path(path), fs::path()) << path;
        EXPECT_EQ(platform::dos_fopen(path, "rb"), nullptr) << path;
    }
}

TEST_F(DosFilesTest, NothingIsWrittenOutsideTheDriveRoot) {
    EXPECT_EQ(platform::dos_fopen("C:\\..\\outside.txt", "wb"), nullptr);
    EXPECT_EQ(platform::dos_create_new("\\BRAVINOX\\..\\..\\outside.txt"), platform::DosCreateResult::failed);
    EXPECT_FALSE(platform::dos_mkdir("A:\\..\\outside"));
    EXPECT_FALSE(fs::exists(base.path() / "outside.txt"));
    EXPECT_FALSE(fs::exists(base.path() / "outside"));
}

TEST_F(DosFilesTest, ANewFileIsCreatedAsNamedAndAnExistingOneIsReused) {
    write_file(data() / "mem.dat", "OLD CONTENT");

    FILE* f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\NewFile.Dat", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("NEW", f);
    std::fclose(f);
    f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\MEM.DAT", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("TRUNCATED", f);
    std::fclose(f);

    EXPECT_EQ(names_in(data()), (std::vector<std::string>{"NewFile.Dat", "mem.dat"}));
    EXPECT_EQ(read_file(data() / "NewFile.Dat"), "NEW");
    EXPECT_EQ(read_file(data() / "mem.dat"), "TRUNCATED");
}

TEST_F(DosFilesTest, DriveAIsTheFloppyFolder) {
    write_file(a_root() / "show1.cmp", "ARCHIVE");
    EXPECT_EQ(platform::to_host_path("A:\\SHOW1.CMP"), a_root() / "show1.cmp");
    EXPECT_EQ(platform::to_host_path("a:show1.cmp"), a_root() / "show1.cmp");

    // The drive test of the external save: create, close, delete.
    FILE* f = platform::dos_fopen("a:\\w1x2y3z4", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(a_root() / "w1x2y3z4"));
    EXPECT_TRUE(platform::dos_remove("a:\\w1x2y3z4"));
    EXPECT_EQ(names_in(a_root()), (std::vector<std::string>{"show1.cmp"}));

    m->dos.drive_a_root.clear();  // no disk
    EXPECT_EQ(platform::dos_fopen("a:\\w1x2y3z4", "wb"), nullptr);
    EXPECT_FALSE(platform::dos_exists("A:\\SHOW1.CMP"));
}

TEST_F(DosFilesTest, FindFirstWithWildcardsReportsNamesAndSizes) {
    write_file(data() / "mem.dat", std::string(100, 'm'));
    write_file(data() / "presets.dat", std::string(7, 'p'));
    write_file(data() / "memthrsh.dat", std::string(7070, 't'));
    write_file(data() / "mem-0250.da", std::string(3, 'x'));
    write_file(data() / "mem-0250.dat", std::string(5, 'x'));
    write_file(data() / "verylongname.dat", "not a DOS name");
    write_file(data() / "show.lst", "L");
    fs::create_directories(data() / "backup");
    fs::create_directories(data() / "old.dat");  // a directory with a file-like name
    constexpr uint8_t kFile = platform::kDosAttrArchive;
    constexpr uint8_t kDir = platform::kDosAttrDirectory;

    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\*.DAT", 0),
              (std::vector<Found>{{"mem-0250.dat", 5, kFile}, {"mem.dat", 100, kFile},
                                  {"memthrsh.dat", 7070, kFile}, {"presets.dat", 7, kFile}}));
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\*.dat", kDir).size(), 5u);  // old.dat as well
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\mem-*.da", 0), (std::vector<Found>{{"mem-0250.da", 3, kFile}}));
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\?EM.DAT", platform::kDosAttrHidden),
              (std::vector<Found>{{"mem.dat", 100, kFile}}));
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\MEMTHRSH.DAT", 0), (std::vector<Found>{{"memthrsh.dat", 7070, kFile}}));
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\*.OLD", 0), std::vector<Found>{});
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\MISSING\\*.*", 0), std::vector<Found>{});

    // Directories of a subdirectory: "." and ".." first, then in byte order.
    std::vector<std::string> directories;
    for (const Found& f : search("C:\\BRAVINOX\\DATA\\*.*", kDir)) {
        if (f.attrib & kDir) directories.push_back(f.name);
    }
    EXPECT_EQ(directories, (std::vector<std::string>{".", "..", "backup", "old.dat"}));
}

TEST_F(DosFilesTest, FindReportsTheModificationTimeInDosForm) {
    write_file(data() / "mem.dat", "x");
    std::tm local{};
    local.tm_year = 2001 - 1900;
    local.tm_mon = 1;  // February
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    local.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (data() / "mem.dat").c_str(), times, 0), 0);

    DosFindData find;
    ASSERT_TRUE(platform::dos_findfirst("C:\\BRAVINOX\\DATA\\MEM.DAT", &find, 0));
    EXPECT_EQ(find.time, (4 << 11) | (5 << 5) | 3);
    EXPECT_EQ(find.date, (21 << 9) | (2 << 5) | 3);
}

TEST_F(DosFilesTest, FilesFoundCanBeDeletedWhileTheSearchGoesOn) {
    for (const char* name : {"mem-0250.old", "mem-0500.old", "gen-0250.old"}) write_file(data() / name, "o");
    write_file(data() / "mem.dat", "keep");
    DosFindData find;
    int deleted = 0;
    for (bool ok = platform::dos_findfirst("C:\\BRAVINOX\\DATA\\*.old", &find, 0); ok;
         ok = platform::dos_findnext(&find)) {
        const std::string path = std::string("C:\\BRAVINOX\\DATA\\") + find.name.data();
        if (platform::dos_remove(path.c_str())) ++deleted;
    }
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(names_in(data()), (std::vector<std::string>{"mem.dat"}));
}

// The bytes the process holds from its allocator now.
size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A long run gives ever new names to files (each save writes its copies
// under fresh names): what counts the name changes holds no more memory for
// them, and a name's count still moves when that name changes.
TEST_F(DosFilesTest, NamesChangedWithoutEndHoldNoMoreMemory) {
    constexpr const char* kKept = "C:\\BRAVINOX\\DATA\\MEM.DAT";
    write_file(data() / "mem.dat", "m");
    const auto change_names = [this](int from, int to) {
        for (int n = from; n < to; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "t%05d.$$$", n);
            std::fclose(std::fopen((data() / name).c_str(), "wb"));
            ASSERT_TRUE(platform::dos_remove((std::string("C:\\BRAVINOX\\DATA\\") + name).c_str()));
        }
    };
    change_names(0, 50);
    const size_t held = allocated_bytes();
    change_names(50, 350);
    const size_t now = allocated_bytes();
    EXPECT_LT(now > held ? now - held : 0, 8u * 1024) << "300 names changed";
    const uint64_t kept_now = platform::dos_name_changes(kKept);
    ASSERT_TRUE(platform::dos_remove(kKept));
    EXPECT_NE(platform::dos_name_changes(kKept), kept_now);
}

TEST_F(DosFilesTest, TheRootOfADiskHasNoDotEntries) {
    EXPECT_EQ(search("a:\\*.*", platform::kDosAttrDirectory), std::vector<Found>{});
    fs::create_directories(a_root() / "empty");
    EXPECT_EQ(search("a:\\*.*", platform::kDosAttrDirectory),
              (std::vector<Found>{{"empty", 0, platform::kDosAttrDirectory}}));
    EXPECT_EQ(search("a:\\*.cmp", platform::kDosAttrDirectory), std::vector<Found>{});
}

TEST_F(DosFilesTest, TextModeReadsCrLfAndLfLinesAlike) {
    write_file(data() / "crlf.ini", "LIST SHOW1\r\nAUTOPLAY YES\r\n");
    write_file(data() / "lf.ini", "LIST SHOW1\nAUTOPLAY YES\n");
    const std::vector<std::string> expected = {"LIST SHOW1\n", "AUTOPLAY YES\n"};
    EXPECT_EQ(read_lines("C:\\BRAVINOX\\DATA\\CRLF.INI", "rt"), expected);
    EXPECT_EQ(read_lines("C:\\BRAVINOX\\DATA\\LF.INI", "rt"), expected);
    EXPECT_EQ(read_lines("C:\\BRAVINOX\\DATA\\CRLF.INI", "r"), expected);  // text is the default
    EXPECT_EQ(read_lines("C:\\BRAVINOX\\DATA\\CRLF.INI", "rb"),
              (std::vector<std::string>{"LIST SHOW1\r\n", "AUTOPLAY YES\r\n"}));

    // A lone CR stays, a last line needs no newline, Ctrl-Z ends a text file.
    write_file(data() / "odd.txt", "A\rB\r\nLAST\x1a" "AFTER");
    EXPECT_EQ(read_lines("C:\\BRAVINOX\\DATA\\ODD.TXT", "rt"), (std::vector<std::string>{"A\rB\n", "LAST"}));
}

TEST_F(DosFilesTest, TextModeLinesSplitAcrossReadBuffers) {
    std::string content;
    for (int i = 0; i < 3000; ++i) content += "LINE " + std::to_string(i) + "\r\n";
    write_file(data() / "long.txt", content);
    const std::vector<std::string> lines = read_lines("C:\\BRAVINOX\\DATA\\LONG.TXT", "rt");
    ASSERT_EQ(lines.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(lines[static_cast<size_t>(i)], "LINE " + std::to_string(i) + "\n");
}

TEST_F(DosFilesTest, TextModeWritesCrLfAndBinaryWritesBytes) {
    fs::create_directories(data());
    FILE* f = platform::dos_fopen("C:\\BRAVINOX\\BRAVINOX.INI", "wt");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "LIST %s\n", "LOAD");
    std::fprintf(f, "AUTOPLAY NO\n");
    std::fclose(f);
    EXPECT_EQ(read_file(c_root() / "bravinox" / "BRAVINOX.INI"), "LIST LOAD\r\nAUTOPLAY NO\r\n");

    f = platform::dos_fopen("C:\\BRAVINOX\\bravinox.ini", "at");
    ASSERT_NE(f, nullptr);
    std::fputs("MORE\n", f);
    std::fclose(f);
    EXPECT_EQ(read_file(c_root() / "bravinox" / "BRAVINOX.INI"), "LIST LOAD\r\nAUTOPLAY NO\r\nMORE\r\n");

    f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\RAW.BIN", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("A\nB\n", f);
    std::fclose(f);
    EXPECT_EQ(read_file(data() / "RAW.BIN"), "A\nB\n");
}

TEST_F(DosFilesTest, TextStreamsRewindAndScan) {
    write_file(data() / "rst.txt", "12 34\r\n56\r\n");
    FILE* f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\RST.TXT", "rt");
    ASSERT_NE(f, nullptr);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(std::fscanf(f, "%d %d %d", &a, &b, &c), 3);
    EXPECT_EQ(a + b + c, 12 + 34 + 56);
    std::rewind(f);
    char line[20] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "12 34\n");
    std::fclose(f);
}

TEST_F(DosFilesTest, OpenModesOutsideTheLibraryFormsAreRefused) {
    write_file(data() / "mem.dat", "x");
    for (const char* mode : {"", "x", "rw", "rbb", "rbt", "r+t", "r+", "bq", "wz"}) {
        FILE* f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\MEM.DAT", mode);
        EXPECT_EQ(f, nullptr) << '"' << mode << '"';
        if (f != nullptr) std::fclose(f);
    }
    for (const char* mode : {"rb", "r+b", "rb+", "ab", "rt", "r"}) {
        FILE* f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\MEM.DAT", mode);
        EXPECT_NE(f, nullptr) << '"' << mode << '"';
        if (f != nullptr) std::fclose(f);
    }
    EXPECT_EQ(platform::dos_fopen("C:\\BRAVINOX\\DATA", "rb"), nullptr);  // a directory is no file
    EXPECT_EQ(platform::dos_fopen(nullptr, "rb"), nullptr);
}

TEST_F(DosFilesTest, ThePrinterAppendsToTheSpool) {
    FILE* f = platform::dos_fopen("prn", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("FIXTURE REPORT\n", f);
    std::fclose(f);
    f = platform::dos_fopen("C:PRN", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RAW\n", f);
    std::fclose(f);
    EXPECT_TRUE(platform::printer_append("\f", 1));
    EXPECT_EQ(m->dos.printer_output(), "FIXTURE REPORT\r\nRAW\n\f");

    EXPECT_EQ(platform::dos_fopen("Prn", "rb"), nullptr);  // nothing to read from a printer
    EXPECT_FALSE(fs::exists(c_root() / "prn"));
    EXPECT_TRUE(platform::is_printer_path("PRN"));
    EXPECT_TRUE(platform::is_printer_path("c:prn"));
    EXPECT_FALSE(platform::is_printer_path("C:\\BRAVINOX\\PRNT.TXT"));

    m->dos.printer_spool.clear();  // no printer
    EXPECT_EQ(platform::dos_fopen("prn", "wb"), nullptr);
    EXPECT_FALSE(platform::printer_append("\f", 1));
}

TEST_F(DosFilesTest, TheBiosPrinterServiceSendsBytesWhileReady) {
    EXPECT_EQ(platform::bios_printer(platform::kPrinterFunctionInit, 0), platform::kPrinterReady);
    EXPECT_EQ(platform::bios_printer(platform::kPrinterFunctionSend, 0x1B), platform::kPrinterReady);
    EXPECT_EQ(platform::bios_printer(platform::kPrinterFunctionSend, 0x0C), platform::kPrinterReady);
    EXPECT_EQ(m->dos.printer_output(), "\x1B\x0C");

    m->bios.printer_ready = false;  // out of paper: status says so and nothing is sent
    EXPECT_EQ(platform::bios_printer(platform::kPrinterFunctionStatus, 0) & 0x90, 0);
    EXPECT_EQ(platform::bios_printer(platform::kPrinterFunctionSend, 'X'), platform::kPrinterError);
    m->bios.printer_ready = true;
    m->dos.printer_spool.clear();  // no printer at all
    EXPECT_EQ(platform::bios_printer(platform::kPrinterFunctionStatus, 0), platform::kPrinterError);
    m->dos.printer_spool = base.path() / "printer.spool";
    EXPECT_EQ(m->dos.printer_output(), "\x1B\x0C");
}

TEST_F(DosFilesTest, RenameFollowsTheDosRules) {
    write_file(data() / "mem-0250.dat", "page");
    write_file(data() / "gen-0250.dat", "gen");
    write_file(data() / "gen-0250.old", "older");

    EXPECT_TRUE(platform::dos_rename("C:\\BRAVINOX\\DATA\\MEM-0250.DAT", "C:\\BRAVINOX\\DATA\\MEM-0250.OLD"));
    EXPECT_FALSE(fs::exists(data() / "mem-0250.dat"));
    EXPECT_EQ(read_file(data() / "MEM-0250.OLD"), "page");

    // The new name must be free, whatever its case.
    EXPECT_FALSE(platform::dos_rename("C:\\BRAVINOX\\DATA\\GEN-0250.DAT", "C:\\BRAVINOX\\DATA\\GEN-0250.OLD"));
    EXPECT_EQ(read_file(data() / "gen-0250.dat"), "gen");
    EXPECT_EQ(read_file(data() / "gen-0250.old"), "older");

    EXPECT_FALSE(platform::dos_rename("C:\\BRAVINOX\\DATA\\NONE.DAT", "C:\\BRAVINOX\\DATA\\NONE.OLD"));
    EXPECT_FALSE(platform::dos_rename("C:\\BRAVINOX\\DATA\\GEN-0250.DAT", "A:\\GEN-0250.DAT"));
    EXPECT_FALSE(platform::dos_rename("C:\\BRAVINOX\\DATA\\GEN-0250.DAT", "C:\\..\\GEN.DAT"));
    EXPECT_TRUE(fs::exists(data() / "gen-0250.dat"));
}

TEST_F(DosFilesTest, RemoveMakeAndRemoveDirectories) {
    write_file(data() / "mem.dat", "x");
    EXPECT_FALSE(platform::dos_remove("C:\\BRAVINOX\\DATA"));  // not a file
    EXPECT_FALSE(platform::dos_remove("C:\\BRAVINOX\\DATA\\NONE.DAT"));

    EXPECT_TRUE(platform::dos_mkdir("C:\\BRAVINOX\\DATA\\BACKUP"));
    EXPECT_TRUE(fs::is_directory(data() / "BACKUP"));
    EXPECT_FALSE(platform::dos_mkdir("C:\\BRAVINOX\\DATA\\backup"));  // exists already
    EXPECT_FALSE(platform::dos_mkdir("C:\\BRAVINOX\\NONE\\BACKUP"));  // no parent
    EXPECT_TRUE(platform::dos_exists("c:\\bravinox\\data\\backup"));

    EXPECT_FALSE(platform::dos_rmdir("C:\\BRAVINOX\\DATA"));  // not empty
    EXPECT_FALSE(platform::dos_rmdir("C:\\BRAVINOX\\DATA\\MEM.DAT"));
    EXPECT_FALSE(platform::dos_rmdir("C:\\"));
    EXPECT_TRUE(platform::dos_rmdir("C:\\BRAVINOX\\DATA\\BACKUP"));
    EXPECT_FALSE(fs::exists(data() / "BACKUP"));

    EXPECT_TRUE(platform::dos_remove("c:\\bravinox\\data\\MEM.DAT"));
    EXPECT_FALSE(platform::dos_exists("C:\\BRAVINOX\\DATA\\MEM.DAT"));
    EXPECT_FALSE(platform::dos_setfileattr("C:\\BRAVINOX\\DATA\\MEM.DAT", platform::kDosAttrHidden));
}

TEST_F(DosFilesTest, CreateNewTellsAnExistingFileFromAnIllegalName) {
    write_file(a_root() / "show1.cmp", "ARCHIVE");
    fs::create_directories(a_root() / "folder");
    EXPECT_EQ(platform::dos_create_new("a:\\SHOW2.cmp"), platform::DosCreateResult::created);
    EXPECT_TRUE(fs::exists(a_root() / "SHOW2.cmp"));
    EXPECT_EQ(platform::dos_create_new("a:\\SHOW1.cmp"), platform::DosCreateResult::exists);
    EXPECT_EQ(read_file(a_root() / "show1.cmp"), "ARCHIVE");
    EXPECT_EQ(platform::dos_create_new("a:\\SH*W.cmp"), platform::DosCreateResult::failed);
    EXPECT_EQ(platform::dos_create_new("a:\\FOLDER"), platform::DosCreateResult::failed);
}

TEST_F(DosFilesTest, FloppyFreeSpaceCountsClustersInUse) {
    platform::DosDiskFree free_space;
    ASSERT_TRUE(platform::dos_getdiskfree(1, &free_space));
    EXPECT_EQ(free_space.total_clusters, 2847);
    EXPECT_EQ(free_space.avail_clusters, 2847);
    EXPECT_EQ(free_space.sectors_per_cluster, 1);
    EXPECT_EQ(free_space.bytes_per_sector, 512);

    write_file(a_root() / "show1.cmp", std::string(1000, 'x'));  // two clusters
    write_file(a_root() / "sub" / "a.txt", "y");                // a directory and one cluster
    ASSERT_TRUE(platform::dos_getdiskfree(1, &free_space));
    EXPECT_EQ(free_space.avail_clusters, 2847 - 4);

    m->dos.floppy_capacity_bytes = 1024;
    ASSERT_TRUE(platform::dos_getdiskfree(1, &free_space));
    EXPECT_EQ(free_space.avail_clusters, 0);  // fuller than the disk: nothing left, no wrap

    EXPECT_FALSE(platform::dos_getdiskfree(3, &free_space));
    m->dos.drive_a_root.clear();
    EXPECT_FALSE(platform::dos_getdiskfree(1, &free_space));
}

// What a floppy may hold that is no file: the walk waits on none (a FIFO
// without a writer), enters no link (a loop, a folder outside), counts what
// is no file as nothing and a file far larger than the disk as a full disk.
TEST_F(DosFilesTest, TheFloppysWalkWaitsOnNothingAndEntersNoLink) {
    ASSERT_EQ(::mkfifo((a_root() / "pipe").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", a_root() / "zero");
    fs::create_directory_symlink(".", a_root() / "loop");
    fs::create_symlink(a_root() / "self", a_root() / "self");
    fs::create_symlink(a_root() / "made", a_root() / "dangling");
    fs::create_directories(base.path() / "outside" / "deep");
    write_file(base.path() / "outside" / "deep" / "big", std::string(100'000, 'z'));
    fs::create_directory_symlink(base.path() / "outside", a_root() / "out");
    platform::DosDiskFree free_space;
    ASSERT_TRUE(platform::dos_getdiskfree(1, &free_space));
    EXPECT_EQ(free_space.avail_clusters, 2847 - 2) << "a folder's cluster for each link to a folder";
    write_file(a_root() / "grown", "");
    fs::resize_file(a_root() / "grown", 4ull << 30);
    ASSERT_TRUE(platform::dos_getdiskfree(1, &free_space));
    EXPECT_EQ(free_space.avail_clusters, 0);
}

TEST_F(DosFilesTest, DriveCWithLittleRoomStopsWritesThatGrowFiles) {
    m->dos.drive_c_room_bytes = 10;
    fs::create_directories(c_root() / "bravinox");
    FILE* f = platform::dos_fopen("C:\\bravinox\\room.dat", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("12345678", 1, 8, f), 8u);
    EXPECT_EQ(std::fflush(f), 0);
    EXPECT_EQ(std::fwrite("ABCDE", 1, 5, f), 5u);  // buffered: the disk says no at the flush
    EXPECT_NE(std::fflush(f), 0);
    std::fclose(f);
    EXPECT_EQ(read_file(c_root() / "bravinox" / "room.dat"), "12345678AB");
    EXPECT_EQ(m->dos.drive_c_room_bytes, 0);

    // Bytes rewritten in place need no room; text streams count too.
    f = platform::dos_fopen("C:\\bravinox\\room.dat", "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("xy", 1, 2, f), 2u);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(read_file(c_root() / "bravinox" / "room.dat"), "xy345678AB");
    f = platform::dos_fopen("C:\\bravinox\\room.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    EXPECT_NE(std::fclose(f), 0);

    // The floppy is not drive C:; and without a limit drive C: takes anything.
    f = platform::dos_fopen("a:\\big.cmp", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("0123456789ABCDEF", 1, 16, f), 16u);
    EXPECT_EQ(std::fclose(f), 0);
    m->dos.drive_c_room_bytes = -1;
    f = platform::dos_fopen("C:\\bravinox\\room.dat", "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite("0123456789", 1, 10, f), 10u);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(fs::file_size(c_root() / "bravinox" / "room.dat"), 20u);
}

// What holds a file's name when it is no plain file. Each open of it, in
// every mode, gives nullptr at once (a FIFO without a writer would make a
// plain open wait for good); the search does not report it, and its kind is
// told. A sparse file past 4 GiB is a plain file of its whole size.
enum class Special { fifo, socket, folder, device_link, fifo_link };

struct SpecialCase {
    const char* label;
    Special what;
    platform::DosEntryKind kind;  // at the name
    platform::DosEntryKind followed;
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.label; }

class SpecialFiles : public DosFilesTest, public testing::WithParamInterface<SpecialCase> {
protected:
    // Makes the entry at data\mem.dat; false (the row skipped) when the host refuses it.
    bool make(Special what) {
        fs::create_directories(data());
        const fs::path path = data() / "mem.dat";
        switch (what) {
            case Special::fifo: return ::mkfifo(path.c_str(), 0666) == 0;
            case Special::socket: return bind_socket(path);
            case Special::folder: return fs::create_directory(path);
            case Special::device_link: fs::create_symlink("/dev/zero", path); return true;
            case Special::fifo_link:
                return ::mkfifo((data() / "pipe").c_str(), 0666) == 0 && (fs::create_symlink("pipe", path), true);
        }
        return false;
    }
    bool bind_socket(const std::filesystem::path& path) {
        socket_ = rig::bind_unix_socket(path);
        return socket_ >= 0;
    }
    void TearDown() override {
        if (socket_ >= 0) ::close(socket_);
        DosFilesTest::TearDown();
    }
    int socket_ = -1;
};

TEST_P(SpecialFiles, NeverOpenAndNeverWait) {
    const SpecialCase& c = GetParam();
    if (!make(c.what)) GTEST_SKIP() << "the host refused to make " << c.label;
    const char* path = "C:\\BRAVINOX\\DATA\\MEM.DAT";
    EXPECT_EQ(platform::dos_entry_kind(path), c.kind);
    EXPECT_EQ(platform::dos_entry_kind(path, true), c.followed);
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\*.DAT", 0), std::vector<Found>{});
    for (const char* mode : {"rb", "r", "r+b", "wb", "ab", "w"}) {
        auto opened = std::async(std::launch::async, [path, mode] { return platform::dos_fopen(path, mode); });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the waiting open go (a writer for a FIFO) before the test fails.
            const int release = ::open((data() / "mem.dat").c_str(), O_RDWR | O_NONBLOCK);
            ADD_FAILURE() << "dos_fopen(" << mode << ") waits";
            FILE* f = opened.get();
            if (f != nullptr) std::fclose(f);
            if (release >= 0) ::close(release);
            continue;
        }
        FILE* f = opened.get();
        EXPECT_EQ(f, nullptr) << mode;
        if (f != nullptr) std::fclose(f);
    }
    EXPECT_EQ(platform::dos_entry_kind(path), c.kind) << "nothing was made in its place";
    platform::DosInPlaceRefusal why = platform::DosInPlaceRefusal::none;
    EXPECT_EQ(platform::dos_open_in_place(path, &why), nullptr);
    EXPECT_EQ(why, c.kind == platform::DosEntryKind::link ? platform::DosInPlaceRefusal::link
                                                            : platform::DosInPlaceRefusal::not_plain);
}

// An open for writing in place takes only the name's own plain file with no
// other name: a symbolic link (to a file, to nothing, to itself) is never
// followed and a file of a second name (a hard link in other letter case)
// is refused; nothing is written or made through either.
TEST_F(DosFilesTest, AnOpenInPlaceTakesOnlyTheNamesOwnFile) {
    using platform::DosInPlaceRefusal;
    const fs::path file = data() / "mem.dat";
    const fs::path outside = base.path() / "outside.dat";
    const struct {
        const char* label;
        std::function<void()> make;
        DosInPlaceRefusal why;
    } cases[] = {
        {"a plain file", [&] { write_file(file, "mem"); }, DosInPlaceRefusal::none},
        {"nothing", [] {}, DosInPlaceRefusal::missing},
        {"a link to a file outside", [&] { fs::create_symlink(outside, file); }, DosInPlaceRefusal::link},
        {"a dangling link", [&] { fs::create_symlink(base.path() / "made.dat", file); }, DosInPlaceRefusal::link},
        {"a link to itself", [&] { fs::create_symlink("mem.dat", file); }, DosInPlaceRefusal::link},
        {"a second name in other letter case",
         [&] {
             write_file(file, "mem");
             fs::create_hard_link(file, data() / "MEM.DAT");
         },
         DosInPlaceRefusal::other_link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code error;
        fs::remove_all(data(), error);
        fs::create_directories(data());
        write_file(outside, "outside");
        c.make();
        DosInPlaceRefusal why = DosInPlaceRefusal::failed;
        FILE* f = platform::dos_open_in_place("C:\\BRAVINOX\\DATA\\mem.dat", &why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(f != nullptr, c.why == DosInPlaceRefusal::none);
        if (f != nullptr) {
            EXPECT_EQ(std::fwrite("M", 1, 1, f), 1u);
            std::fclose(f);
            EXPECT_EQ(read_file(file), "Mem");
        }
        EXPECT_EQ(read_file(outside), "outside");
        EXPECT_FALSE(fs::exists(fs::symlink_status(base.path() / "made.dat")));
    }
}

const SpecialCase kSpecialCases[] = {
    {"Fifo", Special::fifo, platform::DosEntryKind::fifo, platform::DosEntryKind::fifo},
    {"Socket", Special::socket, platform::DosEntryKind::socket, platform::DosEntryKind::socket},
    {"Folder", Special::folder, platform::DosEntryKind::directory, platform::DosEntryKind::directory},
    {"LinkToADevice", Special::device_link, platform::DosEntryKind::link, platform::DosEntryKind::device},
    {"LinkToAFifo", Special::fifo_link, platform::DosEntryKind::link, platform::DosEntryKind::fifo},
};

INSTANTIATE_TEST_SUITE_P(EachKind, SpecialFiles, testing::ValuesIn(kSpecialCases),
                         [](const testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.label); });

TEST_F(DosFilesTest, ASparseFilePast4GiBIsFoundWithItsWholeSize) {
    fs::create_directories(data());
    constexpr uint64_t kBytes = (uint64_t{4} << 30) + 1;
    {
        std::ofstream create(data() / "curve.dat", std::ios::binary);
    }
    std::error_code error;
    fs::resize_file(data() / "curve.dat", kBytes, error);
    if (error) GTEST_SKIP() << "the temp folder's file system refuses a sparse file of 4 GiB + 1: " << error.message();
    EXPECT_EQ(search("C:\\BRAVINOX\\DATA\\CURVE.DAT", 0),
              (std::vector<Found>{{"curve.dat", kBytes, platform::kDosAttrArchive}}));
    FILE* f = platform::dos_fopen("C:\\BRAVINOX\\DATA\\CURVE.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 0);
    std::fclose(f);
}

// Where the console's hook lets the show run, a commit's flushes and a
// replacement's rename are the disk's call that the console's thread waits
// for beside its steps: as the call begins, the written bytes are not yet
// in the host file and the new name is not yet in place; while it is held
// the steps go on; once it returns, all of it is done.
class DiskCallsBesideSteps : public DosFilesTest {
protected:
    void SetUp() override {
        DosFilesTest::SetUp();
        fs::create_directories(data());
        platform::set_step_hook(&count_step, this);
        platform::set_disk_wait_hook([] { return true; });
        platform::set_disk_call_watch(&hold_call, this);
    }
    void TearDown() override {
        platform::set_disk_call_watch(nullptr, nullptr);
        platform::set_disk_wait_hook(nullptr);
        platform::set_step_hook(nullptr, nullptr);
        DosFilesTest::TearDown();
    }

    struct CallSeen {
        bool on_console_thread = true;
        uintmax_t bytes_in_file = 0;  // of the watched file, as the call began
        bool copy_there = false;      // the replacement's new copy still under its own name
        int steps_while_held = 0;
    };

    static void count_step(void* self) { ++static_cast<DiskCallsBesideSteps*>(self)->steps; }

    // On the disk's worker: what the disk holds as the call begins; then the
    // call is held until the console's thread has taken three steps (10 s
    // at most, so that a fault fails the test instead of hanging it).
    static void hold_call(void* self) {
        auto& t = *static_cast<DiskCallsBesideSteps*>(self);
        CallSeen seen;
        seen.on_console_thread = std::this_thread::get_id() == t.console_thread;
        std::error_code error;
        seen.bytes_in_file = fs::file_size(t.watched, error);
        seen.copy_there = fs::exists(t.data() / "mem.$$$", error);
        if (t.before_call) t.before_call();
        const int steps_before = t.steps;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (t.steps < steps_before + 3 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        seen.steps_while_held = t.steps - steps_before;
        t.calls.push_back(seen);
    }

    // The one call for the disk the action made, held beside the steps.
    void expect_one_call_held_beside_the_steps() const {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].on_console_thread);
        EXPECT_GE(calls[0].steps_while_held, 3);
    }

    const std::thread::id console_thread = std::this_thread::get_id();
    std::atomic<int> steps{0};
    fs::path watched;
    std::function<void()> before_call;  // on the worker, as the call begins
    std::vector<CallSeen> calls;
};

TEST_F(DiskCallsBesideSteps, ACommitFlushesEveryLayerOfItsStreamInTheDisksCall) {
    struct Case {
        const char* label;
        const char* mode;
        int64_t room;  // drive C:'s room: -1 none counted (the stream's layers: text, room, host file)
        bool committed;
        const char* on_disk;
    };
    const Case cases[] = {
        {"binary", "wb", -1, true, "one\ntwo\n"},
        {"text", "w", -1, true, "one\r\ntwo\r\n"},
        {"text through drive C:'s room", "w", 1000, true, "one\r\ntwo\r\n"},
        {"text with no room for it", "w", 4, false, "one\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        calls.clear();
        watched = data() / "show.txt";
        m->dos.drive_c_room_bytes = c.room;
        FILE* f = platform::dos_fopen("C:\\bravinox\\data\\show.txt", c.mode);
        ASSERT_NE(f, nullptr);
        calls.clear();  // the open's own call
        std::fputs("one\ntwo\n", f);
        ASSERT_EQ(fs::file_size(watched), 0u) << "buffered";
        const uint32_t committed_before = m->dos.files_committed;
        EXPECT_EQ(platform::dos_commit(f), c.committed);
        expect_one_call_held_beside_the_steps();
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].bytes_in_file, 0u) << "the flush is in the disk's call";
        }
        EXPECT_EQ(read_file(watched), c.on_disk);
        EXPECT_EQ(m->dos.files_committed, committed_before + (c.committed ? 1u : 0u));
        std::fclose(f);
        m->dos.drive_c_room_bytes = -1;
        fs::remove(watched);
    }
}

// An open is the disk's call too (the name found, which may read its
// folders, and the host file opened): held beside the steps, the file not
// yet made as it begins; the layers of the stream (text, drive C:'s room)
// are made on the console's thread once it returns, and work.
TEST_F(DiskCallsBesideSteps, AnOpenIsTheDisksCall) {
    struct Case {
        const char* label;
        const char* mode;
        int64_t room;          // drive C:'s room: -1 none counted
        bool file_before;      // the file there before the open
        const char* on_disk;   // after "one\ntwo\n" is written, or read back
    };
    const Case cases[] = {
        {"binary read", "rb", -1, true, "one\ntwo\n"},
        {"binary write", "wb", -1, false, "one\ntwo\n"},
        {"text write through drive C:'s room", "w", 1000, false, "one\r\ntwo\r\n"},
        {"text read", "r", -1, true, "one\ntwo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        watched = data() / "show.txt";
        if (c.file_before) write_file(watched, "one\r\ntwo\r\n");
        m->dos.drive_c_room_bytes = c.room;
        bool there_as_it_began = true;
        before_call = [&] { there_as_it_began = fs::exists(watched); };
        calls.clear();
        FILE* f = platform::dos_fopen("C:\\bravinox\\data\\show.txt", c.mode);
        before_call = nullptr;
        ASSERT_NE(f, nullptr);
        expect_one_call_held_beside_the_steps();
        EXPECT_EQ(there_as_it_began, c.file_before);
        if (c.mode[0] == 'w') {
            std::fputs("one\ntwo\n", f);
            EXPECT_EQ(std::fclose(f), 0);
            EXPECT_EQ(read_file(watched), c.on_disk);
        } else {
            std::array<char, 32> text{};
            const size_t got = std::fread(text.data(), 1, text.size(), f);
            EXPECT_EQ(std::string(text.data(), got), c.mode[1] == 'b' ? "one\r\ntwo\r\n" : c.on_disk);
            std::fclose(f);
        }
        m->dos.drive_c_room_bytes = -1;
        fs::remove(watched);
    }
    // A name that can't be opened: the call returns it refused.
    calls.clear();
    EXPECT_EQ(platform::dos_fopen("C:\\BRAVINOX\\DATA\\NONE.DAT", "rb"), nullptr);
    EXPECT_EQ(calls.size(), 1u);
}

// The floppy's free room is found by a walk through its folders, which on
// a slow disk lasts: the whole walk is one call of the disk, held beside the
// steps. A link is counted for what it leads to and never entered.
TEST_F(DiskCallsBesideSteps, TheFloppysFreeRoomIsOneCallOfTheDisk) {
    write_file(a_root() / "show1.cmp", std::string(1000, 'x'));         // two clusters
    write_file(a_root() / "sub" / "deeper" / "a.txt", std::string(513, 'y'));  // two folders, two clusters
    fs::create_directory_symlink(a_root() / "sub", a_root() / "to_sub");        // a folder's cluster, not entered
    fs::create_symlink(a_root() / "show1.cmp", a_root() / "to_show");          // two clusters more
    platform::DosDiskFree free_space;
    ASSERT_TRUE(platform::dos_getdiskfree(1, &free_space));
    expect_one_call_held_beside_the_steps();
    EXPECT_EQ(free_space.avail_clusters, 2847 - 9);
    EXPECT_EQ(free_space.total_clusters, 2847);
}

TEST_F(DiskCallsBesideSteps, AReplacementsRenameAndFolderCommitAreOneCallOfTheDisk) {
    write_file(data() / "mem.dat", "old");
    write_file(data() / "mem.$$$", "new!");
    watched = data() / "mem.dat";
    const uint32_t replaced_before = m->dos.files_replaced;
    const uint32_t folders_before = m->dos.directories_committed;
    platform::DosReplaceError why = platform::DosReplaceError::disk_error;
    EXPECT_TRUE(platform::dos_replace("C:\\BRAVINOX\\DATA\\MEM.$$$", "C:\\BRAVINOX\\DATA\\MEM.DAT", &why));
    EXPECT_EQ(why, platform::DosReplaceError::none);
    // The look at the two names, then the rename with the folder's commit.
    ASSERT_EQ(calls.size(), 2u);
    for (const CallSeen& seen : calls) {
        EXPECT_FALSE(seen.on_console_thread);
        EXPECT_GE(seen.steps_while_held, 3);
    }
    EXPECT_TRUE(calls[1].copy_there) << "the rename is in the disk's call";
    EXPECT_EQ(calls[1].bytes_in_file, 3u) << "the old file in place as the call began";
    EXPECT_EQ(read_file(data() / "mem.dat"), "new!");
    EXPECT_FALSE(fs::exists(data() / "mem.$$$"));
    EXPECT_EQ(m->dos.files_replaced, replaced_before + 1);
    EXPECT_EQ(m->dos.directories_committed, folders_before + 1);

    // A rename the disk refuses returns its reason from the worker: a folder
    // with files put at the name just before the rename's call is told as a folder.
    calls.clear();
    write_file(data() / "mem.$$$", "newer");
    before_call = [this, call = 0]() mutable {
        if (++call != 2) return;
        fs::remove(data() / "mem.dat");
        write_file(data() / "mem.dat" / "inside", "x");
    };
    EXPECT_FALSE(platform::dos_replace("C:\\BRAVINOX\\DATA\\MEM.$$$", "C:\\BRAVINOX\\DATA\\MEM.DAT", &why));
    EXPECT_EQ(why, platform::DosReplaceError::folder);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(read_file(data() / "mem.$$$"), "newer");
    EXPECT_EQ(m->dos.files_replaced, replaced_before + 1);
}

// The other calls of a new copy's life are the disk's calls too: each is
// held beside the steps, as it begins the disk does not hold its effect
// yet, and once it returns it does; the name's count is kept on the
// console's thread.
TEST_F(DiskCallsBesideSteps, EachCallOfANewCopyIsTheDisksCall) {
    const fs::path copy = data() / "MEM.$$$";
    const fs::path kept = data() / "MEM.K01";
    const std::string block(size_t{256} << 10, 'x');
    FILE* file = nullptr;
    struct Case {
        const char* label;
        std::function<void()> prepare;  // on the console's thread, before the call
        std::function<bool()> call;     // true when it did what it says
        std::function<bool()> held;     // on the worker as the call begins: not done yet
        std::function<bool()> done;
        const char* renamed;            // a name whose count the call raises, or nullptr
    };
    const auto size = [](const fs::path& p) {
        std::error_code error;
        return fs::file_size(p, error);
    };
    const Case cases[] = {
        {"a file made anew where a left-over one was", [&] { write_file(copy, "left"); },
         [&] { return (file = platform::dos_create_file("C:\\BRAVINOX\\DATA\\MEM.$$$")) != nullptr; },
         [&] { return read_file(copy) == "left"; }, [&] { return size(copy) == 0; }, "C:\\BRAVINOX\\DATA\\MEM.$$$"},
        {"a block written", [] {}, [&] { return platform::dos_fwrite(block.data(), block.size(), file) == block.size(); },
         [&] { return size(copy) == 0; }, [&] { return size(copy) == block.size(); }, nullptr},
        {"the copy closed, its buffer flushed", [&] { std::fputs("tail", file); },
         [&] { return platform::dos_fclose(file) == 0; }, [&] { return size(copy) == block.size(); },
         [&] { return size(copy) == block.size() + 4; }, nullptr},
        {"a file made only where none is", [] {},
         [] { return platform::dos_create_new("C:\\BRAVINOX\\DATA\\NEW.DAT") == platform::DosCreateResult::created; },
         [&] { return !fs::exists(data() / "NEW.DAT"); }, [&] { return size(data() / "NEW.DAT") == 0; },
         "C:\\BRAVINOX\\DATA\\NEW.DAT"},
        {"the copy kept aside", [] {},
         [] { return platform::dos_rename("C:\\BRAVINOX\\DATA\\MEM.$$$", "C:\\BRAVINOX\\DATA\\MEM.K01"); },
         [&] { return fs::exists(copy) && !fs::exists(kept); }, [&] { return !fs::exists(copy) && size(kept) == block.size() + 4; },
         "C:\\BRAVINOX\\DATA\\MEM.K01"},
        {"the kept copy removed", [] {}, [] { return platform::dos_remove("C:\\BRAVINOX\\DATA\\MEM.K01"); },
         [&] { return fs::exists(kept); }, [&] { return !fs::exists(kept); }, "C:\\BRAVINOX\\DATA\\MEM.K01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare();
        calls.clear();
        bool held = false;
        before_call = [&] { held = c.held(); };
        const uint64_t changes_before = c.renamed != nullptr ? platform::dos_name_changes(c.renamed) : 0;
        EXPECT_TRUE(c.call());
        expect_one_call_held_beside_the_steps();
        EXPECT_TRUE(held) << "the disk's work is in the call";
        EXPECT_TRUE(c.done());
        if (c.renamed != nullptr) {
            EXPECT_GT(platform::dos_name_changes(c.renamed), changes_before);
        }
    }
}

// A look at a name (what holds it, its links, whether it lies within a
// folder, its open for writing in place) is the disk's call too, the
// name's resolution in it: what the disk holds as the call begins is what
// the look sees.
TEST_F(DiskCallsBesideSteps, ALookAtANameIsTheDisksCall) {
    FILE* opened = nullptr;
    struct Case {
        const char* label;
        std::function<void()> before;  // on the worker as the call begins
        std::function<bool()> seen;    // true when the look saw what before left
    };
    const Case cases[] = {
        {"a file there", [this] { write_file(data() / "mem.dat", "x"); },
         [] { return platform::dos_exists("C:\\BRAVINOX\\DATA\\MEM.DAT"); }},
        {"a link at the name", [this] { fs::create_symlink("elsewhere", data() / "LINKED.DAT"); },
         [] { return platform::dos_entry_kind("C:\\BRAVINOX\\DATA\\LINKED.DAT") == platform::DosEntryKind::link; }},
        {"a second name of the file", [this] { fs::create_hard_link(data() / "mem.dat", data() / "TWIN.DAT"); },
         [] { return platform::dos_link_count("C:\\BRAVINOX\\DATA\\MEM.DAT") == 2; }},
        {"a folder become a link", [this] { fs::create_directory_symlink(data(), data() / "SUB"); },
         [] { return !platform::dos_within_folder("C:\\BRAVINOX\\DATA", "C:\\BRAVINOX\\DATA\\SUB\\X.DAT"); }},
        {"a file opened in place", [this] { write_file(data() / "NEW.DAT", "y"); },
         [&] {
             platform::DosInPlaceRefusal why = platform::DosInPlaceRefusal::failed;
             opened = platform::dos_open_in_place("C:\\BRAVINOX\\DATA\\NEW.DAT", &why);
             return opened != nullptr && why == platform::DosInPlaceRefusal::none;
         }},
        {"a folder's names, read once as the search begins", [this] { write_file(data() / "LATE.DAT", "z"); },
         [] {
             platform::DosFindData find;
             return platform::dos_findfirst("C:\\BRAVINOX\\DATA\\LATE.*", &find, 0) &&
                    std::string(find.name.data()) == "LATE.DAT";
         }},
        {"a folder's twins", [this] { write_file(data() / "late.dat", "z"); },
         [] { return platform::dos_case_twins("C:\\BRAVINOX\\DATA", {"LATE.DAT"}, {}).size() == 1; }},
        {"a folder made where a file came", [this] { write_file(data() / "MADE", "f"); },
         [] { return !platform::dos_mkdir("C:\\BRAVINOX\\DATA\\MADE"); }},
        {"a folder removed", [this] { fs::create_directory(data() / "EMPTY"); },
         [] { return platform::dos_rmdir("C:\\BRAVINOX\\DATA\\EMPTY"); }},
        {"a host name spelled otherwise", [this] { fs::create_directory(data() / "Mixed"); },
         [this] { return platform::to_host_path("C:\\BRAVINOX\\DATA\\MIXED\\X.DAT") == data() / "Mixed" / "X.DAT"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        calls.clear();
        before_call = c.before;
        EXPECT_TRUE(c.seen());
        expect_one_call_held_beside_the_steps();
    }
    // A search's next entry is looked at in the disk's call as it is taken:
    // one gone since the search began is passed over.
    calls.clear();
    before_call = {};
    platform::DosFindData find;
    ASSERT_TRUE(platform::dos_findfirst("C:\\BRAVINOX\\DATA\\*.DAT", &find, 0));
    EXPECT_EQ(std::string(find.name.data()), "LATE.DAT");
    before_call = [this] { fs::remove(data() / "NEW.DAT"); };
    ASSERT_TRUE(platform::dos_findnext(&find));
    EXPECT_EQ(std::string(find.name.data()), "TWIN.DAT") << "the link leading nowhere and the file gone passed over";
    ASSERT_EQ(calls.size(), 2u);
    for (const CallSeen& seen : calls) EXPECT_FALSE(seen.on_console_thread);
    if (opened != nullptr) std::fclose(opened);
}

// A file written whole (a new copy) waits for the disk only beside the
// steps: its creation, each block, its commit, its close and the look at
// its size are each a call of the worker.
TEST_F(DiskCallsBesideSteps, AFileWrittenWholeMakesEveryDiskCallBesideTheSteps) {
    const std::vector<uint8_t> bytes((size_t{256} << 10) + 100, 7);
    EXPECT_TRUE(datafiles::write_file("C:\\BRAVINOX\\DATA\\MEM.$$$", bytes));
    EXPECT_EQ(calls.size(), 6u) << "made, two blocks, committed, closed, its size looked at";
    for (const CallSeen& seen : calls) {
        EXPECT_FALSE(seen.on_console_thread);
        EXPECT_GE(seen.steps_while_held, 3);
    }
    EXPECT_EQ(fs::file_size(data() / "MEM.$$$"), bytes.size());
}

// What the disk refuses in its call comes back as refused, with the call's
// errno; the test side's faults are met on the console's thread, before any call.
// No name's count moves where no file came or went: names share the counts'
// slots, so a count moved in vain moves another name's too.
TEST_F(DiskCallsBesideSteps, ARefusalOfTheDiskComesBackWithItsErrno) {
    write_file(data() / "MEM.$$$", "copy");
    struct Case {
        const char* label;
        std::function<void()> before;  // on the worker as the call begins
        std::function<bool()> refused;
        int error;  // errno after the call; 0: not looked at
        size_t call_count;
        const char* named;  // the name the call would have given a file: no file came or went there
    };
    const Case cases[] = {
        {"a file made in a folder gone meanwhile", [this] { fs::remove_all(data() / "SUB"); },
         [] { return platform::dos_create_file("C:\\BRAVINOX\\DATA\\SUB\\NEW.$$$") == nullptr; }, ENOENT, 1,
         "C:\\BRAVINOX\\DATA\\SUB\\NEW.$$$"},
        {"a rename into a folder gone meanwhile", [this] { fs::remove_all(data() / "SUB"); },
         [] { return !platform::dos_rename("C:\\BRAVINOX\\DATA\\MEM.$$$", "C:\\BRAVINOX\\DATA\\SUB\\MEM.DAT"); },
         ENOENT, 1, "C:\\BRAVINOX\\DATA\\SUB\\MEM.DAT"},
        {"a file made only where none is, one made meanwhile", [this] { write_file(data() / "NEW.DAT", ""); },
         [] { return platform::dos_create_new("C:\\BRAVINOX\\DATA\\NEW.DAT") == platform::DosCreateResult::exists; },
         EEXIST, 1, "C:\\BRAVINOX\\DATA\\NEW.DAT"},
        {"a file made on a read-only drive", [] {},
         [this] {
             m->dos.drive_c_read_only = true;
             const bool refused = platform::dos_create_file("C:\\BRAVINOX\\DATA\\NEW.$$$") == nullptr &&
                                  !platform::dos_rename("C:\\BRAVINOX\\DATA\\MEM.$$$", "C:\\BRAVINOX\\DATA\\MEM.K01") &&
                                  !platform::dos_remove("C:\\BRAVINOX\\DATA\\MEM.$$$");
             m->dos.drive_c_read_only = false;
             return refused;
         },
         0, 0, "C:\\BRAVINOX\\DATA\\NEW.$$$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(data() / "SUB");
        fs::remove(data() / "NEW.DAT");
        calls.clear();
        before_call = c.before;
        const uint64_t changes_before = platform::dos_name_changes("C:\\BRAVINOX\\DATA\\MEM.$$$");
        const uint64_t named_changes_before = platform::dos_name_changes(c.named);
        errno = 0;
        const bool refused = c.refused();
        const int error = errno;
        EXPECT_TRUE(refused);
        if (c.error != 0) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(calls.size(), c.call_count);
        for (const CallSeen& seen : calls) EXPECT_FALSE(seen.on_console_thread);
        EXPECT_EQ(read_file(data() / "MEM.$$$"), "copy");
        EXPECT_EQ(platform::dos_name_changes("C:\\BRAVINOX\\DATA\\MEM.$$$"), changes_before);
        EXPECT_EQ(platform::dos_name_changes(c.named), named_changes_before) << c.named;
    }
    EXPECT_EQ(names_in(data()), (std::vector<std::string>{"MEM.$$$", "SUB"}));
}

// While a call is held, the console's thread sleeps until the step its hook
// says is next (the frame's pass), not a millisecond at a time: a slow disk
// wakes it no more often than the show needs. A hook that says a time far
// off still gets a step every kLongestStepSleep.
namespace paced_steps {
std::atomic<int> steps{0};
std::chrono::milliseconds apart{0};
void step(void*) {
    ++steps;
    platform::set_next_step_at(std::chrono::steady_clock::now() + apart);
}
}  // namespace paced_steps

TEST_F(DiskCallsBesideSteps, AWaitSleepsUntilTheStepTheHookSaysIsNext) {
    using std::chrono::milliseconds;
    constexpr milliseconds kHeld{300};
    struct Case {
        milliseconds apart;
        int most_steps;
        int fewest_steps;
    };
    const int capped = static_cast<int>(kHeld / platform::kLongestStepSleep);
    const Case cases[] = {
        {milliseconds(20), static_cast<int>(kHeld / milliseconds(20)) + 3, 1},
        {milliseconds(10'000), capped + 3, 2},
    };
    platform::set_disk_call_watch(nullptr, nullptr);
    platform::set_step_hook(&paced_steps::step, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apart.count());
        paced_steps::steps = 0;
        paced_steps::apart = c.apart;
        auto held_call = [&] {
            std::this_thread::sleep_for(kHeld);
            return 7;
        };
        EXPECT_EQ(platform::wait_for_disk_call(held_call), 7);
        EXPECT_LE(paced_steps::steps.load(), c.most_steps);
        EXPECT_GE(paced_steps::steps.load(), c.fewest_steps);
    }
}

}  // namespace
