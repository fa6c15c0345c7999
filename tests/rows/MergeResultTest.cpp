// The merge result file: the bytes Save writes, the Save As chooser, and what a failing
// write leaves behind.
#include "ChildReport.h"
#include "RowsTestUtil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qtest::ReportFromChild;
using qtest::SChildSetup;

class MergeResult : public ::testing::Test {
protected:
    std::string Saved() {
        const std::string out = m_dir / "result.out";
        m_doc.SetOutputFile(out);
        m_doc.WriteMergeResult();
        EXPECT_TRUE(m_host.m_messages.empty());
        return ReadFileBytes(out);
    }

    CTempDir m_dir;
    CRecordingHost m_host;
    CQuorlexDoc m_doc{m_host};
};

TEST_F(MergeResult, EmptyDisplayGivesAnEmptyFile) {
    EXPECT_EQ(Saved(), "");
}

TEST_F(MergeResult, FreshDiffGivesTheSecondFile) {
    DiffTexts(m_doc, m_dir, "red\ngreen\nblue\n", "red\ncyan\npink\nblue\n");
    EXPECT_EQ(Saved(), "red\r\ncyan\r\npink\r\nblue\r\n");
}

// The document counts as modified from the first change to its listing until the result
// is saved; a new listing, a failed save or an operation that changed nothing leaves it
// as it was.
TEST_F(MergeResult, ModifiedFromAChangeUntilTheNextSave) {
    enum EStep { DIFF, MERGE, TOGGLE, TOGGLE_NOTHING, EDIT, SAVE, SAVE_FAILS, FAILED_DIFF };
    struct SStep {
        EStep step;
        bool modified;
    };
    const SStep steps[] = {
        {DIFF, false},  {TOGGLE, true},       {SAVE, false},       {TOGGLE_NOTHING, false},
        {EDIT, true},   {SAVE_FAILS, true},   {FAILED_DIFF, true}, {SAVE, false},
        {TOGGLE, true}, {MERGE, false},       {EDIT, true},        {DIFF, false},
    };
    EXPECT_FALSE(m_doc.IsModified());
    const std::string good = m_dir / "result.out";
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        switch (steps[n].step) {
        case DIFF:
            DiffTexts(m_doc, m_dir, "a\nb\n", "a\nc\n");
            break;
        case MERGE:
            MergeTexts(m_doc, m_dir, "p\n", "p\nx\n", "p\n");
            break;
        case TOGGLE:
            m_doc.ToggleExclusion(0, 1, true);
            break;
        case TOGGLE_NOTHING:
            m_doc.ToggleExclusion(50, 60, true);
            break;
        case EDIT:
            m_doc.SaveEdits(0, 0, "edited\r\n", true);
            break;
        case SAVE:
            m_doc.SetOutputFile(good);
            EXPECT_TRUE(m_doc.WriteMergeResult());
            break;
        case SAVE_FAILS:
            m_doc.SetOutputFile(m_dir / "no such folder/result.out");
            EXPECT_FALSE(m_doc.WriteMergeResult());
            break;
        case FAILED_DIFF:
            m_doc.RunDiff(false, m_dir / "missing", m_dir / "missing");
            break;
        }
        EXPECT_EQ(m_doc.IsModified(), steps[n].modified);
    }
}

// Undo and Redo walk back and forth over mixed toggles and saved edits: the result's bytes
// after each are those of the state they return to, the kept place comes back, the
// document is modified exactly when it is not at the state last saved, and a new
// comparison starts without history.
TEST_F(MergeResult, UndoAndRedoGiveBackTheBytesOfEachState) {
    MergeTexts(m_doc, m_dir, "p1\np2\np3\np4\np5\n", "p1\nX\np3\np4\np5\n",
               "p1\np2\np3\nY\np5\nS\n");
    struct SStep {
        bool edit;
        int first;
        int last;
        bool show;
        const char* text;
    };
    const SStep steps[] = {
        {false, 1, 2, true, nullptr},      {true, 0, 1, true, "one\r\ntwo\r\n"},
        {false, 0, 3, false, nullptr},     {true, 2, 2, false, "three"},
        {false, 0, 20, true, nullptr},     {true, 5, 4, true, "inserted\n"},
    };
    std::vector<std::string> results = {Saved()};
    EXPECT_FALSE(m_doc.IsModified());
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        const SStep& s = steps[n];
        SListingPlace place;
        place.m_nTopRow = static_cast<int>(n);
        place.m_nSelFirst = s.first;
        if (s.edit) {
            m_doc.SaveEdits(s.first, s.last, s.text, s.show, place);
        } else {
            m_doc.ToggleExclusion(s.first, s.last, s.show, place);
        }
        EXPECT_TRUE(m_doc.IsModified());
        results.push_back(Saved()); // each state saved: not modified after it
        EXPECT_FALSE(m_doc.IsModified());
    }
    for (std::size_t n = std::size(steps); n > 0; --n) {
        SCOPED_TRACE("undo " + std::to_string(n));
        SListingPlace place;
        ASSERT_TRUE(m_doc.Undo(place));
        EXPECT_EQ(place.m_nTopRow, static_cast<int>(n - 1));
        EXPECT_EQ(place.m_nSelFirst, steps[n - 1].first);
        EXPECT_TRUE(m_doc.IsModified()); // the last save was of the state after all steps
        EXPECT_EQ(Saved(), results[n - 1]);
    }
    SListingPlace place;
    bool keeps = false;
    EXPECT_FALSE(m_doc.Undo(place));
    for (std::size_t n = 1; n <= std::size(steps); ++n) {
        SCOPED_TRACE("redo " + std::to_string(n));
        ASSERT_TRUE(m_doc.Redo(place, keeps));
        EXPECT_EQ(keeps, !steps[n - 1].edit && steps[n - 1].show);
        EXPECT_EQ(ReadFileBytes(m_dir / "result.out"), results[n - 1]); // not saved yet
        EXPECT_EQ(Saved(), results[n]);
    }
    EXPECT_FALSE(m_doc.Redo(place, keeps));
    // Back to the state last saved: not modified, though the listing changed on the way.
    ASSERT_TRUE(m_doc.Undo(place));
    EXPECT_TRUE(m_doc.IsModified());
    ASSERT_TRUE(m_doc.Redo(place, keeps));
    EXPECT_FALSE(m_doc.IsModified());
    // Every Undo and Redo tells the views, as the operations do.
    EXPECT_EQ(m_host.m_hints.back(), HINT_REMEASURE);

    DiffTexts(m_doc, m_dir, "a\n", "b\n");
    EXPECT_FALSE(m_doc.CanUndo());
    EXPECT_FALSE(m_doc.CanRedo());
    EXPECT_FALSE(m_doc.Undo(place));
}

struct SResultCase {
    const char* name;
    int display; // 0: Diff red green blue / red cyan pink blue, 1: Merge
    std::vector<std::pair<int, int>> toggles; // row ranges, Show Exclusions on
    std::string result;
};

// Diff display: 0 01 red | 1 43 green | 2 02 cyan | 3 02 pink | 4 01 blue | 5 44 gone | 6 05 new
// Merge display: 0 01 p1 | 1 53 p2 | 2 12 X | 3 01 p3 | 4 4b p4 | 5 0a Y | 6 01 p5 | 7 0d S
TEST_F(MergeResult, EveryIncludedLineInPlaceAndNoExcludedOne) {
    const SResultCase cases[] = {
        {"fresh_diff", 0, {}, "red\r\ncyan\r\npink\r\nblue\r\nnew\r\n"},
        {"old_lines_included_in_place",
         0,
         {{1, 1}, {5, 5}},
         "red\r\ngreen\r\ncyan\r\npink\r\nblue\r\ngone\r\nnew\r\n"},
        {"common_excluded", 0, {{0, 0}}, "cyan\r\npink\r\nblue\r\nnew\r\n"},
        {"change_to_and_added_excluded", 0, {{2, 3}, {6, 6}}, "red\r\nblue\r\n"},
        {"everything_excluded", 0, {{0, 6}, {1, 1}, {5, 5}}, ""},
        {"fresh_merge_lf_and_cr_codes", 1, {}, "p1\r\nX\r\np3\r\nY\r\np5\r\nS\r\n"},
        {"merge_old_included",
         1,
         {{1, 1}, {4, 4}},
         "p1\r\np2\r\nX\r\np3\r\np4\r\nY\r\np5\r\nS\r\n"},
        {"merge_lf_code_excluded", 1, {{5, 5}}, "p1\r\nX\r\np3\r\np5\r\nS\r\n"},
        {"merge_cr_code_excluded", 1, {{7, 7}}, "p1\r\nX\r\np3\r\nY\r\np5\r\n"},
    };
    for (const SResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.display == 0) {
            DiffTexts(m_doc, m_dir, "red\ngreen\nblue\ngone\n", "red\ncyan\npink\nblue\nnew\n");
        } else {
            MergeTexts(m_doc, m_dir, "p1\np2\np3\np4\np5\n", "p1\nX\np3\np4\np5\n",
                       "p1\np2\np3\nY\np5\nS\n");
        }
        for (auto [first, last] : c.toggles) {
            m_doc.ToggleExclusion(first, last, true);
        }
        EXPECT_EQ(Saved(), c.result) << Describe(DisplayLines(m_doc));
    }
}

TEST_F(MergeResult, EditedLinesAreWrittenAndCanBeExcluded) {
    DiffTexts(m_doc, m_dir, "a\nb\n", "a\nb\n");
    m_doc.SaveEdits(1, 1, "e1\r\ne2\r\n", true);
    EXPECT_EQ(Saved(), "a\r\ne1\r\ne2\r\n");
    m_doc.ToggleExclusion(2, 2, true);
    EXPECT_EQ(Saved(), "a\r\ne1\r\n");
}

TEST_F(MergeResult, LinesWithCarriageReturnsAndLongLinesAreWrittenWhole) {
    const std::string longLine(70000, 'L'); // more than one write buffer
    DiffTexts(m_doc, m_dir, "a\n", "a\n" + longLine + "\nb\n");
    EXPECT_EQ(Saved(), "a\r\n" + longLine + "\r\nb\r\n");
}

TEST_F(MergeResult, ReplacingKeepsTheFileModeAndLeavesNoTemporaryFile) {
    DiffTexts(m_doc, m_dir, "a\n", "b\n");
    const std::string out = m_dir / "kept.out";
    WriteFileBytes(out, "old text, longer than the new one\n");
    ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
    m_doc.SetOutputFile(out);
    m_doc.WriteMergeResult();
    EXPECT_TRUE(m_host.m_messages.empty());
    EXPECT_EQ(ReadFileBytes(out), "b\r\n");
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ListDirectory(m_dir.Path()),
              (std::vector<std::string>{"first", "kept.out", "second"}));
}

TEST_F(MergeResult, SaveAsksForANameFirstThenSavesToIt) {
    DiffTexts(m_doc, m_dir, "a\n", "b\n");
    const std::string out = m_dir / "chosen.out";

    // Cancelled: nothing written, the name stays empty.
    m_doc.OnFileSave();
    EXPECT_EQ(m_host.m_proposed, std::vector<std::string>{"merge.out"});
    EXPECT_EQ(m_doc.OutputFile(), "");
    EXPECT_EQ(ListDirectory(m_dir.Path()), (std::vector<std::string>{"first", "second"}));

    // Save before any Save As asks with "merge.out" and writes to the name chosen.
    m_host.m_saveAnswers = {out};
    m_doc.OnFileSave();
    EXPECT_EQ(m_host.m_proposed, (std::vector<std::string>{"merge.out", "merge.out"}));
    EXPECT_EQ(m_doc.OutputFile(), out);
    EXPECT_EQ(ReadFileBytes(out), "b\r\n");

    // Save again writes without asking.
    m_doc.ToggleExclusion(0, 0, true);
    m_doc.OnFileSave();
    EXPECT_EQ(m_host.m_proposed.size(), 2u);
    EXPECT_EQ(ReadFileBytes(out), "a\r\nb\r\n");

    // Save As proposes the name chosen last; cancelling keeps name and file.
    m_doc.ToggleExclusion(0, 0, true);
    m_doc.OnFileSaveAs();
    EXPECT_EQ(m_host.m_proposed.back(), out);
    EXPECT_EQ(m_doc.OutputFile(), out);
    EXPECT_EQ(ReadFileBytes(out), "a\r\nb\r\n");

    // A new Diff keeps the name.
    const std::string other = m_dir / "other.out";
    m_host.m_saveAnswers = {other};
    DiffTexts(m_doc, m_dir, "x\n", "x\ny\n");
    m_doc.OnFileSaveAs();
    EXPECT_EQ(m_host.m_proposed.back(), out);
    EXPECT_EQ(m_doc.OutputFile(), other);
    EXPECT_EQ(ReadFileBytes(other), "x\r\ny\r\n");
    EXPECT_EQ(ReadFileBytes(out), "a\r\nb\r\n");
    m_doc.OnFileSaveAs();
    EXPECT_EQ(m_host.m_proposed.back(), other);
    EXPECT_TRUE(m_host.m_messages.empty());
}

// ---- Failures: the old file must survive byte for byte, the message must be exact, and no
// temporary file may be left in the directory.

struct SChildLimits {
    bool dropPrivileges = false; // run as nobody when we are root (root ignores modes)
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Writes the merge result in a child process under the limits and gives back the messages
// the host saw, one per line, or a line starting with "!" when the child could not set up.
std::string WriteInChild(CQuorlexDoc& doc, CRecordingHost& host, const SChildLimits& limits) {
    SChildSetup setup;
    setup.m_bAsNobody = limits.dropPrivileges;
    setup.m_nFileSizeLimit = limits.fileSizeLimit;
    setup.m_bIgnoreFileSizeSignal = true;
    return ReportFromChild(setup, [&] {
        host.m_messages.clear();
        doc.WriteMergeResult();
        std::string messages;
        for (const std::string& m : host.m_messages) {
            messages += m + "\n";
        }
        return messages;
    });
}

class SaveFailure : public ::testing::Test {
protected:
    void SetUp() override {
        // Readable and searchable by the unprivileged child.
        ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_out.c_str(), 0755), 0);
        std::string first;
        std::string second;
        for (int n = 0; n < 400; ++n) {
            second += "new line number " + std::to_string(n) + "\n";
        }
        DiffTexts(m_doc, m_dir, "x\n", second);
    }

    CTempDir m_dir;
    std::string m_out = m_dir / "out";
    CRecordingHost m_host;
    CQuorlexDoc m_doc{m_host};
};

TEST_F(SaveFailure, ReadOnlyDirectory) {
    const std::string oldText = "the old result\r\n";
    const std::string existing = m_out + "/merge.out";
    WriteFileBytes(existing, oldText);
    ASSERT_EQ(::chmod(existing.c_str(), 0666), 0); // the file itself may be written
    ASSERT_EQ(::chmod(m_out.c_str(), 0555), 0);

    // No new file can be made in the folder, so none can be saved there.
    const std::string fresh = m_out + "/new.out";
    m_doc.SetOutputFile(fresh);
    const std::string messages = WriteInChild(m_doc, m_host, {true, RLIM_INFINITY});
    if (messages.rfind("!", 0) == 0) {
        GTEST_SKIP() << "cannot run the check unprivileged: " << messages;
    }
    EXPECT_EQ(messages, "Unable to open output file " + fresh + "\nPermission denied\n");
    EXPECT_EQ(ListDirectory(m_out), std::vector<std::string>{"merge.out"});

    // The file that is there takes the text in place.
    m_doc.SetOutputFile(existing);
    EXPECT_EQ(WriteInChild(m_doc, m_host, {true, RLIM_INFINITY}), "");
    std::string expect;
    for (int n = 0; n < 400; ++n) {
        expect += "new line number " + std::to_string(n) + "\r\n";
    }
    EXPECT_EQ(ReadFileBytes(existing), expect);
    EXPECT_EQ(ListDirectory(m_out), std::vector<std::string>{"merge.out"});
}

TEST_F(SaveFailure, FileSizeLimitHitMidway) {
    // The old file is larger than the limit and larger than the new text would be.
    std::string oldText;
    for (int n = 0; n < 2000; ++n) {
        oldText += "old line " + std::to_string(n) + "\r\n";
    }
    const std::string existing = m_out + "/merge.out";
    WriteFileBytes(existing, oldText);
    m_doc.SetOutputFile(existing);
    const std::string messages = WriteInChild(m_doc, m_host, {false, 1024});
    ASSERT_NE(messages.rfind("!", 0), 0u) << messages;
    EXPECT_EQ(messages, "Unable to write output file " + existing + "\nFile too large\n");
    EXPECT_EQ(ReadFileBytes(existing), oldText);
    EXPECT_EQ(ListDirectory(m_out), std::vector<std::string>{"merge.out"});

    // A new file under the limit fails the same way and is not created.
    m_doc.SetOutputFile(m_out + "/fresh.out");
    EXPECT_EQ(WriteInChild(m_doc, m_host, {false, 1024}),
              "Unable to write output file " + m_doc.OutputFile() + "\nFile too large\n");
    EXPECT_EQ(ListDirectory(m_out), std::vector<std::string>{"merge.out"});
}

TEST_F(SaveFailure, TargetThatCannotBeAFile) {
    ASSERT_EQ(::mkdir((m_out + "/dir").c_str(), 0755), 0);
    WriteFileBytes(m_out + "/dir/inside", "keep");
    WriteFileBytes(m_out + "/plain", "plain");
    const std::pair<std::string, const char*> names[] = {
        {m_out + "/dir", "Is a directory"},                       // a directory
        {m_out + "/dir/", "Is a directory"},                      // the same, with a slash
        {m_out + "/missing/merge.out", "No such file or directory"}, // no such directory
        {m_out + "/plain/merge.out", "Not a directory"}, // a file where a directory should be
    };
    for (const auto& [name, reason] : names) {
        SCOPED_TRACE(name);
        m_host.m_messages.clear();
        m_doc.SetOutputFile(name);
        m_doc.WriteMergeResult();
        EXPECT_EQ(m_host.m_messages, std::vector<std::string>{"Unable to open output file " +
                                                              name + "\n" + reason});
        EXPECT_EQ(ListDirectory(m_out), (std::vector<std::string>{"dir", "plain"}));
        EXPECT_EQ(ListDirectory(m_out + "/dir"), std::vector<std::string>{"inside"});
        EXPECT_EQ(ReadFileBytes(m_out + "/dir/inside"), "keep");
        EXPECT_EQ(ReadFileBytes(m_out + "/plain"), "plain");
    }
}

TEST_F(SaveFailure, EmptyNameCannotBeOpened) {
    // Only a direct call can get here (Save asks for a name first), but an empty name is
    // still no file: nothing may be written anywhere, not even beside the working directory.
    m_doc.SetOutputFile("");
    const std::vector<std::string> here = ListDirectory(".");
    m_doc.WriteMergeResult();
    EXPECT_EQ(m_host.m_messages,
              std::vector<std::string>{"Unable to open output file \nNo such file or directory"});
    EXPECT_EQ(ListDirectory("."), here);
}

TEST_F(SaveFailure, SymbolicLinksAreWrittenThrough) {
    std::string expect;
    for (int n = 0; n < 400; ++n) {
        expect += "new line number " + std::to_string(n) + "\r\n";
    }
    struct SLinkCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link name, what it names
        std::string save;                                       // the name saved to
        std::string target;                                     // the file that gets the text
        bool targetExists;
    };
    const SLinkCase cases[] = {
        {"relative", {{"link", "real"}}, "link", "real", true},
        {"absolute", {{"link", m_out + "/real"}}, "link", "real", true},
        {"chain", {{"link1", "link2"}, {"link2", "sub/real"}}, "link1", "sub/real", true},
        {"dangling", {{"link", "sub/created"}}, "link", "sub/created", false},
    };
    for (const SLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string base = dir.Path();
        ASSERT_EQ(::mkdir((base + "/sub").c_str(), 0755), 0);
        if (c.targetExists) {
            WriteFileBytes(base + "/" + c.target, "old\n");
            ASSERT_EQ(::chmod((base + "/" + c.target).c_str(), 0640), 0);
        }
        for (const auto& [link, names] : c.links) {
            std::string to = names;
            if (to.rfind(m_out, 0) == 0) {
                to = base + to.substr(m_out.size());
            }
            ASSERT_EQ(::symlink(to.c_str(), (base + "/" + link).c_str()), 0);
        }
        const std::vector<std::string> before = ListDirectory(base);
        const std::vector<std::string> subBefore = ListDirectory(base + "/sub");
        m_host.m_messages.clear();
        m_doc.SetOutputFile(base + "/" + c.save);
        m_doc.WriteMergeResult();
        EXPECT_TRUE(m_host.m_messages.empty());
        EXPECT_EQ(ReadFileBytes(base + "/" + c.target), expect);
        EXPECT_EQ(ReadFileBytes(base + "/" + c.save), expect);
        for (const auto& link : c.links) {
            struct stat st;
            ASSERT_EQ(::lstat((base + "/" + link.first).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link.first << " is no longer a link";
        }
        struct stat st;
        ASSERT_EQ(::stat((base + "/" + c.target).c_str(), &st), 0);
        if (c.targetExists) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        // No temporary file beside the link or beside the target.
        std::vector<std::string> after = ListDirectory(base);
        std::vector<std::string> subAfter = ListDirectory(base + "/sub");
        if (!c.targetExists) {
            subAfter.erase(std::remove(subAfter.begin(), subAfter.end(), "created"),
                           subAfter.end());
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(subAfter, subBefore);
    }
}

TEST_F(SaveFailure, LoopOfLinksIsRefusedAndLeftAlone) {
    const std::string a = m_out + "/a";
    const std::string b = m_out + "/b";
    ASSERT_EQ(::symlink(b.c_str(), a.c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);
    m_doc.SetOutputFile(a);
    m_doc.WriteMergeResult();
    EXPECT_EQ(m_host.m_messages, std::vector<std::string>{"Unable to open output file " + a +
                                                          "\nToo many levels of symbolic links"});
    EXPECT_EQ(ListDirectory(m_out), (std::vector<std::string>{"a", "b"}));
}

} // namespace
