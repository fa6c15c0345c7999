// A comparison started ahead on a thread of its own: the document that takes it tells its
// host exactly what a run of its own would have told, in the same order, and ends with
// the same listing and counts; one of other files or options is not taken.
#include "DocTestUtil.h"
#include "PreparedComparison.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qtest;

struct SOutcome {
    std::vector<SHostCall> m_calls;
    std::string m_listing;
    int m_nDifferences;
    int m_nConflicts;
    bool m_bModified;

    bool operator==(const SOutcome&) const = default;
};

void PrintTo(const SOutcome& outcome, std::ostream* os) {
    *os << outcome.m_calls.size() << " host calls, differences " << outcome.m_nDifferences
        << ", conflicts " << outcome.m_nConflicts << ", listing:\n"
        << outcome.m_listing;
}

void RunComparison(CQuorlexDoc& doc, bool ignoreWhiteSpace, const std::vector<std::string>& names) {
    if (names.size() == 2) {
        doc.RunDiff(ignoreWhiteSpace, names[0], names[1]);
    } else {
        doc.RunMerge(ignoreWhiteSpace, names[0], names[1], names[2]);
    }
}

class PreparedComparison : public ::testing::Test {
protected:
    void SetUp() override {
        m_pred = m_dir.Write("pred.txt", "p1\np2\np3\np4\n");
        m_first = m_dir.Write("first.txt", "p1\nx\np3\np4\n");
        m_second = m_dir.Write("second.txt", "p1\n  p2\np3\ny\n");
        m_missing = m_dir / "missing.txt";
        m_folder = m_dir / "folder";
        std::filesystem::create_directory(m_folder);
    }

    // A document that ran a Merge first (so that a Diff's untouched conflict count
    // shows), then the comparison, prepared or not.
    SOutcome Outcome(bool ignoreWhiteSpace, const std::vector<std::string>& names,
                     std::unique_ptr<CPreparedComparison> prepared) {
        CRecordingHost host;
        CQuorlexDoc doc(host);
        doc.RunMerge(false, m_pred, m_first, m_second);
        host.m_calls.clear();
        const std::uint64_t before = doc.Listing().Revision();
        doc.SetPrepared(std::move(prepared));
        RunComparison(doc, ignoreWhiteSpace, names);
        m_bNewListing = doc.Listing().Revision() != before;
        return {host.m_calls, ListingBytes(doc.Listing()), doc.Differences(), doc.Conflicts(),
                doc.IsModified()};
    }

    static std::unique_ptr<CPreparedComparison> Prepare(bool ignoreWhiteSpace,
                                                        const std::vector<std::string>& names) {
        auto prepared = std::make_unique<CPreparedComparison>(CPreparedComparison::SRequest{
            names, CQuorlexDoc::ComparisonOptions(CProfileSettings{}, ignoreWhiteSpace)});
        EXPECT_TRUE(prepared->Started());
        return prepared;
    }

    CTempDir m_dir;
    std::string m_pred, m_first, m_second, m_missing, m_folder;
    bool m_bNewListing = false;
};

TEST_F(PreparedComparison, TakenRunTellsAndListsAsARunOfItsOwn) {
    struct SCase {
        const char* m_name;
        bool m_bIgnoreWhiteSpace;
        std::vector<std::string> m_names;
        bool m_bBuilds;
    };
    const std::vector<SCase> cases = {
        {"diff", false, {m_first, m_second}, true},
        {"diff ignoring blanks", true, {m_pred, m_second}, true},
        {"merge", false, {m_pred, m_first, m_second}, true},
        {"merge ignoring blanks", true, {m_pred, m_first, m_second}, true},
        {"diff, first missing", false, {m_missing, m_second}, false},
        {"diff, second a folder", false, {m_first, m_folder}, false},
        {"merge, predecessor missing", false, {m_missing, m_first, m_second}, false},
        {"merge, second a folder", false, {m_pred, m_first, m_folder}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const SOutcome own = Outcome(c.m_bIgnoreWhiteSpace, c.m_names, nullptr);
        EXPECT_EQ(m_bNewListing, c.m_bBuilds);
        const SOutcome taken =
            Outcome(c.m_bIgnoreWhiteSpace, c.m_names, Prepare(c.m_bIgnoreWhiteSpace, c.m_names));
        EXPECT_EQ(m_bNewListing, c.m_bBuilds);
        EXPECT_EQ(taken, own);
        if (!c.m_bBuilds) {
            ASSERT_GE(taken.m_calls.size(), 3u);
            EXPECT_EQ(taken.m_calls[taken.m_calls.size() - 2], Message("Diff failed"));
        }
    }
}

// Other files or other options: the document compares for itself, and the prepared
// outcome shows nowhere.
TEST_F(PreparedComparison, AnotherComparisonIsNotTaken) {
    struct SCase {
        const char* m_name;
        bool m_bPreparedIgnores;
        std::vector<std::string> m_prepared;
        bool m_bRunIgnores;
        std::vector<std::string> m_run;
    };
    const std::vector<SCase> cases = {
        {"blanks ignored only ahead", true, {m_pred, m_second}, false, {m_pred, m_second}},
        {"blanks ignored only in the run", false, {m_pred, m_second}, true, {m_pred, m_second}},
        {"other files", false, {m_first, m_second}, false, {m_pred, m_second}},
        {"a diff ahead, a merge run", false, {m_first, m_second}, false,
         {m_pred, m_first, m_second}},
        {"files in another order", false, {m_pred, m_first, m_second}, false,
         {m_pred, m_second, m_first}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const SOutcome own = Outcome(c.m_bRunIgnores, c.m_run, nullptr);
        const SOutcome prepared = Outcome(c.m_bPreparedIgnores, c.m_prepared, nullptr);
        ASSERT_NE(prepared.m_listing, own.m_listing);
        EXPECT_EQ(Outcome(c.m_bRunIgnores, c.m_run, Prepare(c.m_bPreparedIgnores, c.m_prepared)),
                  own);
    }
}

// A prepared run serves one comparison: running the same files again after they changed
// shows what they hold now.
TEST_F(PreparedComparison, ServesOneComparisonOnly) {
    CRecordingHost host;
    CQuorlexDoc doc(host);
    doc.SetPrepared(Prepare(false, {m_first, m_second}));
    doc.RunDiff(false, m_first, m_second);
    const std::string first = ListingBytes(doc.Listing());
    m_dir.Write("second.txt", "p1\nx\np3\np4\n");
    doc.RunDiff(false, m_first, m_second);
    EXPECT_NE(ListingBytes(doc.Listing()), first);
    EXPECT_EQ(doc.Differences(), 0);
}

// The prepared object on its own: the end is told once, whether it comes before or after
// the request to be told; a request of no comparison never starts.
TEST_F(PreparedComparison, TellsItsEndOnce) {
    for (bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst ? "ended before the request" : "request while running");
        auto prepared = Prepare(false, {m_pred, m_first, m_second});
        if (waitFirst) {
            prepared->Wait();
        }
        std::atomic<int> told{0};
        prepared->WhenDone([&told] { ++told; });
        prepared->Wait();
        prepared.reset(); // the run's thread is joined: no call can still come
        EXPECT_EQ(told.load(), 1);
    }
    CPreparedComparison none(CPreparedComparison::SRequest{{m_first}, SDiffOptions{}});
    EXPECT_FALSE(none.Started());
    EXPECT_FALSE(none.Matches({m_first}, SDiffOptions{}));
    int told = 0;
    none.WhenDone([&told] { ++told; });
    EXPECT_EQ(told, 1);
}

} // namespace
