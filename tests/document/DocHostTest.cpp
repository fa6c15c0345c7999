// What the document tells its host during a Diff and a Merge, and what a failed engine
// run leaves behind: the previous listing, counts and bar, with the wait cursor ended.

#include "DocTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qtest;

struct SSnapshot {
    std::string m_display;
    int m_nDisplayLines;
    int m_nDifferences;
    int m_nConflicts;

    bool operator==(const SSnapshot&) const = default;
};

SSnapshot Snapshot(const CQuorlexDoc& doc) {
    return {ListingBytes(doc.Listing()), doc.Listing().LineCount(), doc.Differences(), doc.Conflicts()};
}

// The last file-information bar the host was given, or none.
const SHostCall* LastBar(const CRecordingHost& host) {
    const SHostCall* bar = nullptr;
    for (const SHostCall& call : host.m_calls) {
        if (call.m_kind == "bar") {
            bar = &call;
        }
    }
    return bar;
}

class DocumentHost : public ::testing::Test {
protected:
    void SetUp() override {
        m_pred = m_dir.Write("pred.txt", "p1\np2\np3\n");
        m_first = m_dir.Write("first.txt", "p1\nx\np3\n");
        m_second = m_dir.Write("second.txt", "p1\ny\np3\n");
        m_missing = (m_dir.Path() / "missing.txt").string();
        m_folder = (m_dir.Path() / "folder").string();
        std::filesystem::create_directory(m_folder);
    }

    CTempDir m_dir;
    std::string m_pred, m_first, m_second, m_missing, m_folder;
};

TEST_F(DocumentHost, DiffAndMergeCallsInOrder) {
    CRecordingHost host;
    CQuorlexDoc doc(host);
    doc.RunDiff(false, m_first, m_second);
    EXPECT_EQ(host.m_calls,
              (std::vector<SHostCall>{Busy(true), Bar("N/A", m_first, m_second, "1", "N/A"),
                                      Views(-1), Busy(false)}));
    host.m_calls.clear();
    doc.RunMerge(false, m_pred, m_first, m_second);
    EXPECT_EQ(host.m_calls,
              (std::vector<SHostCall>{Busy(true), Bar(m_pred, m_first, m_second, "3", "1"),
                                      Views(-1), Busy(false)}));
}

// A failing engine run, after a good listing of either kind: the loader's message, then
// "Diff failed", the wait cursor on and off, and nothing else changes.
TEST_F(DocumentHost, FailedRunLeavesEverythingAsItWas) {
    struct SCase {
        const char* m_name;
        bool m_bMergeFirst; // the good run before the failing one
        bool m_bMergeFails; // the failing run is a Merge (else a Diff)
        int m_nBadFile;     // 0 predecessor, 1 first, 2 second
        bool m_bFolder;     // the bad file is a directory (else missing)
    };
    const std::vector<SCase> cases = {
        {"diff after diff, first missing", false, false, 1, false},
        {"diff after diff, second missing", false, false, 2, false},
        {"diff after merge, first is a directory", true, false, 1, true},
        {"diff after merge, second is a directory", true, false, 2, true},
        {"merge after diff, predecessor missing", false, true, 0, false},
        {"merge after merge, first missing", true, true, 1, false},
        {"merge after merge, second missing", true, true, 2, false},
        {"merge after diff, second is a directory", false, true, 2, true},
        {"merge after merge, predecessor is a directory", true, true, 0, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CRecordingHost host;
        CQuorlexDoc doc(host);
        if (c.m_bMergeFirst) {
            doc.RunMerge(false, m_pred, m_first, m_second);
        } else {
            doc.RunDiff(false, m_first, m_second);
        }
        ASSERT_NE(LastBar(host), nullptr);
        const SHostCall goodBar = *LastBar(host);
        const SSnapshot before = Snapshot(doc);
        ASSERT_GT(before.m_nDisplayLines, 0);
        host.m_calls.clear();

        const std::string bad = c.m_bFolder ? m_folder : m_missing;
        std::string names[3] = {m_pred, m_first, m_second};
        names[c.m_nBadFile] = bad;
        if (c.m_bMergeFails) {
            doc.RunMerge(false, names[0], names[1], names[2]);
        } else {
            ASSERT_NE(c.m_nBadFile, 0);
            doc.RunDiff(false, names[1], names[2]);
        }
        EXPECT_EQ(host.m_calls,
                  (std::vector<SHostCall>{Busy(true), Message("Unable to open file " + bad),
                                          Message("Diff failed"), Busy(false)}));
        EXPECT_EQ(Snapshot(doc), before);
        // The display can still be walked from the start as before.
        EXPECT_EQ(static_cast<int>(ReadListing(doc.Listing()).size()), before.m_nDisplayLines);

        // A good run afterwards replaces the listing as usual.
        host.m_calls.clear();
        if (c.m_bMergeFirst) {
            doc.RunMerge(false, m_pred, m_first, m_second);
        } else {
            doc.RunDiff(false, m_first, m_second);
        }
        EXPECT_EQ(Snapshot(doc), before);
        ASSERT_NE(LastBar(host), nullptr);
        EXPECT_EQ(*LastBar(host), goodBar);
    }
}

// A failure before anything was listed leaves the display empty.
TEST_F(DocumentHost, FailedFirstRunLeavesTheDisplayEmpty) {
    CRecordingHost host;
    CQuorlexDoc doc(host);
    doc.RunDiff(false, m_missing, m_second);
    EXPECT_EQ(host.m_calls,
              (std::vector<SHostCall>{Busy(true), Message("Unable to open file " + m_missing),
                                      Message("Diff failed"), Busy(false)}));
    EXPECT_EQ(doc.Listing().LineCount(), 0);
    EXPECT_TRUE(doc.Listing().IsEmpty());
    EXPECT_TRUE(ReadListing(doc.Listing()).empty());
}

// A Diff shows "N/A" for the conflicts but keeps the count of the last Merge; a Merge
// counts afresh.
TEST_F(DocumentHost, DiffKeepsTheConflictCountOfTheLastMerge) {
    CRecordingHost host;
    CQuorlexDoc doc(host);
    doc.RunMerge(false, m_pred, m_first, m_second);
    ASSERT_EQ(doc.Conflicts(), 1);
    doc.RunDiff(false, m_first, m_second);
    EXPECT_EQ(doc.Conflicts(), 1);
    EXPECT_EQ(doc.Differences(), 1);
    EXPECT_EQ(ReadListing(doc.Listing()),
              (std::vector<SDisplayLine>{{1, "p1"}, {0x43, "x"}, {2, "y"}, {1, "p3"}}));
    ASSERT_NE(LastBar(host), nullptr);
    EXPECT_EQ(*LastBar(host), Bar("N/A", m_first, m_second, "1", "N/A"));

    doc.RunMerge(false, m_pred, m_first, m_first);
    EXPECT_EQ(doc.Conflicts(), 0);
    ASSERT_NE(LastBar(host), nullptr);
    EXPECT_EQ(*LastBar(host), Bar(m_pred, m_first, m_first, "1", "0"));
}

// The listing is replaced, not appended to, and a second document on another host is
// independent of the first.
TEST_F(DocumentHost, EachRunReplacesTheListing) {
    CRecordingHost host;
    CQuorlexDoc doc(host);
    doc.RunMerge(false, m_pred, m_first, m_second);
    const SSnapshot merged = Snapshot(doc);
    doc.RunDiff(false, m_pred, m_pred);
    EXPECT_EQ(ReadListing(doc.Listing()),
              (std::vector<SDisplayLine>{{1, "p1"}, {1, "p2"}, {1, "p3"}}));
    EXPECT_EQ(doc.Differences(), 0);
    doc.RunMerge(false, m_pred, m_first, m_second);
    EXPECT_EQ(Snapshot(doc), merged);

    CRecordingHost otherHost;
    CQuorlexDoc other(otherHost);
    other.RunDiff(false, m_first, m_second);
    EXPECT_EQ(Snapshot(doc), merged);
    EXPECT_EQ(host.m_calls.size(), 12u);
    EXPECT_EQ(otherHost.m_calls.size(), 4u);
}

// The existence test before a comparison asks only whether an entry of the name is there:
// a folder or a link whose target is gone counts, a name that cannot be reached does not.
TEST_F(DocumentHost, FileExistsTakesAnyEntryOfTheName) {
    const std::string link = (m_dir.Path() / "link").string();
    std::filesystem::create_symlink(m_missing, link);
    const struct {
        const char* m_name;
        std::string m_path;
        bool m_bExists;
    } cases[] = {
        {"file", m_first, true},
        {"folder", m_folder, true},
        {"link to nothing", link, true},
        {"missing", m_missing, false},
        {"below a file", m_first + "/x", false},
        {"empty name", "", false},
    };
    CRecordingHost host; // passes the test on to the host's own
    for (const auto& c : cases) {
        EXPECT_EQ(host.FileExists(c.m_path), c.m_bExists) << c.m_name;
    }
}

} // namespace
