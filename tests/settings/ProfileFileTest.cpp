// What the profile reader does with files that are no profile (a FIFO, a device, a
// directory, a file of many megabytes), that each use reads the file once, and the line
// end a write puts after a last line that ends in a lone CR.
#include "ChildReport.h"
#include "Profile.h"
#include "ProfileRules.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qtest;

namespace {

class CRecordingSink : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
};

// A read that would hang or eat all memory fails the test instead of stopping it.
const SChildSetup kGuarded = {.m_nAddressSpace = rlim_t{2} << 30, .m_nAlarmSeconds = 20};

struct SFileCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    EProfileState state;
    std::string value;   // what [Main] TempDir reads
    const char* message; // the one message, nullptr for none
};

TEST(ProfileFile, ANonRegularOrOversizedFileIsNotReadAndSaysSoOnce) {
    // A profile that begins with the key, so that a reader that takes any of it finds it.
    const std::string key = "[Main]\nTempDir=/found\n";
    const auto padded = [&](std::size_t size) {
        std::string text = key;
        text.resize(size, ';');
        return text;
    };
    const SFileCase cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         EProfileState::NotRegular, "dflt", " is not a regular file; the default settings are used"},
        {"link to a device",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
         EProfileState::NotRegular, "dflt", " is not a regular file; the default settings are used"},
        {"directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         EProfileState::NotRegular, "dflt", " is not a regular file; the default settings are used"},
        {"one byte over 1 MiB",
         [&](const std::string& p) { WriteFileBytes(p, padded(CProfile::kMaxFileSize + 1)); },
         EProfileState::TooLarge, "dflt", " is larger than 1 MiB; the default settings are used"},
        {"sixteen MiB",
         [&](const std::string& p) { WriteFileBytes(p, padded(16 * CProfile::kMaxFileSize)); },
         EProfileState::TooLarge, "dflt", " is larger than 1 MiB; the default settings are used"},
        {"exactly 1 MiB",
         [&](const std::string& p) { WriteFileBytes(p, padded(CProfile::kMaxFileSize)); },
         EProfileState::Read, "/found", nullptr},
        {"missing", [](const std::string&) {}, EProfileState::Missing, "dflt", nullptr},
    };
    for (const SFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string path = dir / "QUORLEX.INI";
        c.make(path);
        struct stat before;
        const bool existed = ::lstat(path.c_str(), &before) == 0;
        const std::string bytes = existed && S_ISREG(before.st_mode) ? ReadFileBytes(path) : "";
        const std::string report = ReportFromChild(kGuarded, [&]() -> std::string {
            std::string problems;
            CProfile profile(path);
            CRecordingSink sink;
            profile.SetMessageSink(&sink);
            const auto expect = [&](bool ok, const std::string& what) {
                if (!ok) {
                    problems += what + "\n";
                }
            };
            expect(profile.Read().State() == c.state, "state");
            expect(profile.GetString("Main", "TempDir", "dflt") == c.value, "TempDir");
            expect(profile.GetInt("Diff", "LineWindow", 250) == 250, "LineWindow");
            const CProfileSettings settings = ReadProfileSettings(profile, 0);
            expect(settings.m_strTempDir ==
                       (c.value == "dflt" ? std::string(kDefaultTempDir) : c.value),
                   "settings TempDir");
            expect(ReadLineWindow(profile) == kDefaultLineWindow, "settings LineWindow");
            const std::vector<std::string> messages =
                c.message ? std::vector<std::string>{"The settings file " + path + c.message}
                          : std::vector<std::string>{};
            expect(sink.m_messages == messages,
                   "messages: " + std::to_string(sink.m_messages.size()) +
                       (sink.m_messages.empty() ? "" : " " + sink.m_messages[0]));
            // Only what was read whole is ever replaced.
            expect(profile.WriteString("Main", "Tabspace", "4") == (c.state == EProfileState::Read ||
                                                                    c.state == EProfileState::Missing),
                   "write");
            return problems;
        });
        EXPECT_EQ(report, "");
        if (existed && S_ISREG(before.st_mode) && c.state != EProfileState::Read) {
            EXPECT_TRUE(ReadFileBytes(path) == bytes) << "the refused file was changed";
        }
    }
}

// A profile replaced while it is read (by an editor, or by another copy of the program
// saving its settings) gives one version's settings or the other's, never a mixture:
// every use reads the file once.
TEST(ProfileFile, EachUseReadsTheFileOnce) {
    CTempDir dir;
    const std::string path = dir / "QUORLEX.INI";
    CProfileSettings a;
    a.m_nTabSpace = 3;
    a.m_strTempDir = "/a";
    a.m_nWindowHeight = 300;
    a.m_nWindowWidth = 301;
    a.m_nLineWindow = 1000;
    a.m_crColors = DefaultColors(0);
    a.m_crColors[CI_TEXT] = 1;
    CProfileSettings b = a;
    b.m_nTabSpace = 5;
    b.m_strTempDir = "/b";
    b.m_nWindowHeight = 500;
    b.m_nWindowWidth = 501;
    b.m_bWorkHarder = true;
    b.m_nLineWindow = 2000;
    b.m_crColors[CI_TEXT] = 2;
    const std::string pathA = dir / "a.ini";
    const std::string pathB = dir / "b.ini";
    {
        CProfile pa(pathA);
        CProfile pb(pathB);
        ASSERT_TRUE(WriteProfileSettings(pa, a));
        ASSERT_TRUE(WriteProfileSettings(pb, b));
    }
    const std::string bytesA = ReadFileBytes(pathA);
    const std::string bytesB = ReadFileBytes(pathB);
    WriteFileBytes(path, bytesA);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string next = dir / "next.ini";
        for (unsigned n = 0; !stop; ++n) {
            WriteFileBytes(next, n % 2 ? bytesA : bytesB);
            std::rename(next.c_str(), path.c_str());
        }
    });
    const CProfile profile(path);
    int mixed = 0;
    int seenA = 0;
    int seenB = 0;
    for (int n = 0; n < 3000; ++n) {
        const CProfileSettings read = ReadProfileSettings(profile, 0);
        seenA += read == a;
        seenB += read == b;
        mixed += read != a && read != b;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(seenA + seenB, 0);
}

// A last line that ends in a lone CR reads without it; whatever a write adds after that
// line must leave its value as it was.
TEST(ProfileFile, ALoneCrAtTheEndReadsTheSameAfterAWrite) {
    struct SCase {
        const char* name;
        const char* text;
        const char* section; // the write
        const char* key;
        const char* after;   // the file after the write
    };
    const SCase cases[] = {
        {"key added to the section, CR LF file", "[Font]\r\nName=Courier\r", "Font", "Size",
         "[Font]\r\nName=Courier\r\nSize=12\r\n"},
        {"section added, CR LF file", "[Font]\r\nName=Courier\r", "Main", "Tabspace",
         "[Font]\r\nName=Courier\r\n\r\n[Main]\r\nTabspace=12\r\n"},
        {"key added to the section, LF file", "[Font]\nName=Courier\r", "Font", "Size",
         "[Font]\nName=Courier\r\nSize=12\n"},
        {"the value itself replaced", "[Font]\r\nName=Courier\r", "Font", "Name",
         "[Font]\r\nName=12\r"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        CProfile profile(dir / "QUORLEX.INI");
        WriteFileBytes(profile.Path(), c.text);
        EXPECT_EQ(profile.GetString("Font", "Name", "?"), "Courier");
        ASSERT_TRUE(profile.WriteString(c.section, c.key, "12"));
        EXPECT_EQ(ReadFileBytes(profile.Path()), c.after);
        EXPECT_EQ(profile.GetString(c.section, c.key, "?"), "12");
        if (std::string(c.key) != "Name") {
            EXPECT_EQ(profile.GetString("Font", "Name", "?"), "Courier");
        }
    }
}

} // namespace
