#include "TextStore.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qtest::StoreBytes;

constexpr std::size_t kBlock = CTextStore::kBlockSize;

// What must hold for every store at every moment.
void ExpectInvariants(const CTextStore& store) {
    ASSERT_GE(store.BlockCount(), 1);
    std::size_t total = 0;
    for (int b = 0; b < store.BlockCount(); ++b) {
        std::size_t used = static_cast<std::size_t>(store.BlockEnd(b) - store.BlockStart(b));
        EXPECT_LT(used, store.BlockCapacity(b)) << "block " << b << " has no room for its NUL";
        EXPECT_EQ(*store.BlockEnd(b), '\0') << "block " << b << " is not NUL-terminated";
        if (b > 0) {
            EXPECT_GT(used, 0u) << "block " << b << " is empty";
        }
        total += used;
    }
    EXPECT_EQ(store.TextSize(), total);
    EXPECT_EQ(store.IsEmpty(), total == 0);
}

// Reads every line from the start with CopyLine into a string, as a reader of an
// LF-terminated store does.
std::vector<std::string> ReadLines(CTextStore& store) {
    std::vector<std::string> lines;
    store.Rewind();
    std::string line;
    while (*store.Cursor() != '\0') {
        char* before = store.Cursor();
        store.CopyLine(line, false);
        lines.push_back(line);
        if (store.Cursor() == before) {
            ADD_FAILURE() << "CopyLine did not move";
            break;
        }
    }
    return lines;
}

TEST(TextStore, NewStoreIsEmptyAndReadsAsEmpty) {
    CTextStore store;
    ExpectInvariants(store);
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.BlockCount(), 1);
    EXPECT_EQ(store.BlockCapacity(0), kBlock);
    EXPECT_EQ(store.Rewind(), store.BlockStart(0));
    EXPECT_EQ(store.NextLine(false), store.BlockStart(0));
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(store.CopyLine(buf, false), store.BlockStart(0));
    EXPECT_EQ(buf[0], '\0');
}

TEST(TextStore, EmptyAppendChangesNothing) {
    CTextStore store;
    store.AppendString("");
    store.AppendString("abc", 0);
    ExpectInvariants(store);
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.BlockCount(), 1);

    store.AppendString("a\n");
    char* end = store.BlockEnd(0);
    store.AppendString("");
    EXPECT_EQ(store.BlockEnd(0), end);
    EXPECT_EQ(store.BlockCount(), 1);
    EXPECT_EQ(StoreBytes(store), "a\n");
}

// Where a string lands depends only on the room left in the last block: it goes in
// when it and its NUL fit, else whole into a new block.
TEST(TextStore, StringGoesWholeIntoLastBlockOrNewOne) {
    struct Case {
        const char* name;
        std::size_t before; // bytes already in the store (one string)
        std::size_t n;      // length of the string appended next
        int blocks;         // blocks afterwards
    };
    const Case cases[] = {
        {"8191 bytes fill an empty store's first block", 0, kBlock - 1, 1},
        {"n bytes with n+1 free fit", kBlock - 101, 100, 1},
        {"n bytes with exactly n free go to a new block", kBlock - 100, 100, 2},
        {"one byte into a full block goes to a new block", kBlock - 1, 1, 2},
        {"8191 bytes after one byte go to a new block", 1, kBlock - 1, 2},
        {"8192 bytes into an empty store", 0, kBlock, 1},
        {"8192 bytes after a short string", 10, kBlock, 2},
        {"100000 bytes after a short string", 10, 100000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextStore store;
        std::string first(c.before, 'a');
        std::string second(c.n, 'b');
        store.AppendString(first.c_str());
        store.AppendString(second.data(), second.size());
        ExpectInvariants(store);
        EXPECT_EQ(store.BlockCount(), c.blocks);
        EXPECT_EQ(StoreBytes(store), first + second);
        // The second string is one piece at the end of the last block.
        int last = store.BlockCount() - 1;
        ASSERT_GE(static_cast<std::size_t>(store.BlockEnd(last) - store.BlockStart(last)), c.n);
        EXPECT_EQ(std::string(store.BlockEnd(last) - c.n, store.BlockEnd(last)), second);
    }
}

TEST(TextStore, LongStringGetsItsOwnBlockAndReadsBackWhole) {
    for (std::size_t n : {kBlock - 1, kBlock, kBlock + 1, std::size_t{100000}}) {
        SCOPED_TRACE(n);
        std::string big(n - 1, 'x');
        big += '\n';
        CTextStore store;
        store.AppendString("short\n");
        store.AppendString(big.c_str());
        store.AppendString("after\n");
        ExpectInvariants(store);
        EXPECT_EQ(store.BlockCount(), 3);
        EXPECT_EQ(std::string(store.BlockStart(1), store.BlockEnd(1)), big);
        std::vector<std::string> want = {"short", big.substr(0, n - 1), "after"};
        EXPECT_EQ(ReadLines(store), want);

        // The raw-buffer overload copies the whole line too.
        std::vector<char> buf(n + 1, 'z');
        store.Rewind();
        store.NextLine(false);
        char* next = store.CopyLine(buf.data(), false);
        EXPECT_EQ(std::strlen(buf.data()), n - 1);
        EXPECT_EQ(next, store.BlockStart(2));
        EXPECT_EQ(store.CurrentBlock(), 2);
    }
}

// A reader that has not rewound still sees the text when the first string went into a
// block larger than the first one.
TEST(TextStore, LongFirstStringKeepsCursorUsable) {
    CTextStore store;
    std::string big(20000, 'q');
    big += '\n';
    store.AppendString(big.c_str());
    ExpectInvariants(store);
    std::string line;
    store.CopyLine(line, false);
    EXPECT_EQ(line, big.substr(0, 20000));
    EXPECT_EQ(store.Cursor(), store.BlockEnd(0));
}

TEST(TextStore, ClearEmptiesTheStore) {
    for (std::size_t first : {std::size_t{5}, std::size_t{30000}}) {
        SCOPED_TRACE(first);
        CTextStore store;
        std::string s(first, 'a');
        s += '\n';
        for (int i = 0; i < 5; ++i) {
            store.AppendString(s.c_str());
            store.AppendString(std::string(3000, 'b').append("\n").c_str());
        }
        ASSERT_GT(store.BlockCount(), 1);
        store.NextLine(false);
        char* cursor = store.Clear();
        ExpectInvariants(store);
        EXPECT_TRUE(store.IsEmpty());
        EXPECT_EQ(store.BlockCount(), 1);
        EXPECT_EQ(store.BlockCapacity(0), kBlock);
        EXPECT_EQ(cursor, store.BlockStart(0));
        EXPECT_EQ(store.CurrentBlock(), 0);
        EXPECT_EQ(store.Rewind(), store.BlockStart(0));
        EXPECT_EQ(store.NextLine(false), store.BlockStart(0));
        std::string line = "junk";
        store.CopyLine(line, false);
        EXPECT_EQ(line, "");

        // The store is reusable and fills like a new one.
        store.AppendString("x\n");
        store.AppendString(std::string(kBlock - 2, 'y').c_str()); // does not fit with its NUL
        ExpectInvariants(store);
        EXPECT_EQ(store.BlockCount(), 2);
        EXPECT_EQ(StoreBytes(store), "x\n" + std::string(kBlock - 2, 'y'));
    }
}

TEST(TextStore, NextLineStaysAtTheEnd) {
    CTextStore store;
    store.AppendString("a\n");
    store.AppendString(std::string(kBlock - 2, 'b').c_str()); // block 1, no LF
    store.AppendString("c\nd");                               // block 2, last line without LF
    ASSERT_EQ(store.BlockCount(), 3);
    store.Rewind();
    EXPECT_EQ(store.NextLine(false), store.BlockStart(1));
    EXPECT_EQ(store.CurrentBlock(), 1);
    EXPECT_EQ(store.NextLine(false), store.BlockStart(2));
    EXPECT_EQ(store.CurrentBlock(), 2);
    EXPECT_EQ(store.NextLine(false), store.BlockStart(2) + 2); // "d"
    char* end = store.NextLine(false);
    EXPECT_EQ(end, store.BlockEnd(2));
    EXPECT_EQ(store.NextLine(false), end);
    EXPECT_EQ(store.NextLine(true), end);
    std::string line = "junk";
    EXPECT_EQ(store.CopyLine(line, true), end);
    EXPECT_EQ(line, "");
    char buf[2] = {'j', 'j'};
    EXPECT_EQ(store.CopyLine(buf, true), end);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(store.CurrentBlock(), 2);
}

// A block whose last string has no LF: its last line ends at the block end and the
// next line starts the next block.
TEST(TextStore, LineEndsAtBlockEndWithoutTerminator) {
    CTextStore store;
    std::string tail(kBlock - 1 - 2, 't');
    store.AppendString("a\n");
    store.AppendString(tail.c_str()); // fills block 0 exactly, no LF
    store.AppendString("n\n");
    ASSERT_EQ(store.BlockCount(), 2);
    std::vector<std::string> want = {"a", tail, "n"};
    EXPECT_EQ(ReadLines(store), want);
}

TEST(TextStore, SkipFirstStepsOverAnyFirstByte) {
    struct Case {
        const char* name;
        std::string text;
        bool terminate; // apply TerminateLines first
        bool skipFirst;
        std::string copied; // what CopyLine yields from the start
        std::string rest;   // the text from where the cursor lands
    };
    const Case cases[] = {
        {"LF first, skipped", "\nabc\nxyz\n", false, true, "\nabc", "xyz\n"},
        {"LF first, not skipped", "\nabc\nxyz\n", false, false, "", "abc\nxyz\n"},
        {"NUL first, skipped", "\nabc\nxyz\n", true, true, std::string("\0abc", 4),
         std::string("xyz\0", 4)},
        {"NUL first, not skipped", "\nabc\nxyz\n", true, false, "", std::string("abc\0xyz\0", 8)},
        {"code byte 5",
         "\x05hi\n\x01"
         "b\n",
         false, true, "\x05hi",
         "\x01"
         "b\n"},
        {"one-byte line, skipped to the next terminator", "\n\nq\n", false, true, "\n", "q\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextStore store;
        store.AppendString(c.text.c_str());
        if (c.terminate) {
            store.TerminateLines();
        }
        store.Rewind();
        char* p = store.NextLine(c.skipFirst);
        EXPECT_EQ(std::string(p, store.BlockEnd(0)), c.rest);

        store.Rewind();
        std::string s = "junk";
        EXPECT_EQ(store.CopyLine(s, c.skipFirst), p);
        EXPECT_EQ(s, c.copied);

        store.Rewind();
        char buf[64];
        std::memset(buf, 'z', sizeof buf);
        EXPECT_EQ(store.CopyLine(buf, c.skipFirst), p);
        EXPECT_EQ(std::string(buf, c.copied.size()), c.copied);
        EXPECT_EQ(buf[c.copied.size()], '\0');
    }
}

// Fills several blocks with lines of varied length and reads them back, both CopyLine
// overloads, line for line: no line lost, none added at a block end.
TEST(TextStore, ManyLinesReadBackExactly) {
    CTextStore store;
    std::vector<std::string> lines;
    std::size_t lengths[] = {0, 1, 7, 100, 4094, 4095, 8190, 8191, 8192, 1, 0, 0, 3000};
    for (int round = 0; round < 40; ++round) {
        for (std::size_t n : lengths) {
            std::string line(n, static_cast<char>('a' + (round + n) % 26));
            lines.push_back(line);
            store.AppendString((line + '\n').c_str());
        }
    }
    ExpectInvariants(store);
    EXPECT_GT(store.BlockCount(), 40);
    for (int b = 0; b < store.BlockCount(); ++b) {
        ASSERT_EQ(*(store.BlockEnd(b) - 1), '\n') << "a line was split at block " << b;
    }
    EXPECT_EQ(ReadLines(store), lines);

    std::vector<char> buf(9000);
    store.Rewind();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        store.CopyLine(buf.data(), false);
        ASSERT_EQ(std::string(buf.data()), lines[i]) << "line " << i;
    }
    EXPECT_EQ(*store.Cursor(), '\0');
}

TEST(TextStore, TerminateLinesKeepsEveryLine) {
    CTextStore store;
    std::vector<std::string> lines = {"", "a", "", "", "bc", ""};
    for (const std::string& l : lines) {
        store.AppendString((l + '\n').c_str());
    }
    store.AppendString(std::string(kBlock - 2, 'w').append("\n").c_str()); // block 1
    store.AppendString("\n");                                              // block 2
    lines.push_back(std::string(kBlock - 2, 'w'));
    lines.push_back("");
    ASSERT_EQ(store.BlockCount(), 3);
    store.TerminateLines();
    ExpectInvariants(store);
    EXPECT_EQ(StoreBytes(store).find('\n'), std::string::npos);

    // Each line start is now a NUL-terminated string of the line's text.
    store.Rewind();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_NE(store.Cursor(), store.BlockEnd(store.BlockCount() - 1)) << "line " << i;
        EXPECT_EQ(std::string(store.Cursor()), lines[i]) << "line " << i;
        store.NextLine(false);
    }
    EXPECT_EQ(store.Cursor(), store.BlockEnd(store.BlockCount() - 1));
}

TEST(TextStore, SeekSetsTheBlockAndReadingContinues) {
    CTextStore store;
    // Four blocks, each of lines "b<block>-<n>"; remember where each line starts.
    std::vector<std::vector<char*>> starts(4);
    for (int b = 0; b < 4; ++b) {
        for (int n = 0; n < 3; ++n) {
            std::string line = std::string("b")
                                   .append(std::to_string(b))
                                   .append("-")
                                   .append(std::to_string(n))
                                   .append("\n");
            store.AppendString(line.c_str());
            starts[static_cast<std::size_t>(b)].push_back(store.BlockEnd(b) - line.size());
        }
        // Pad so the next line cannot fit.
        std::size_t used = static_cast<std::size_t>(store.BlockEnd(b) - store.BlockStart(b));
        store.AppendString(std::string(kBlock - 1 - used, 'p').c_str());
        ASSERT_EQ(store.BlockCount(), b + 1);
    }
    for (int from : {0, 3}) { // seek forward and backward
        SCOPED_TRACE(from);
        store.Rewind();
        store.Seek(starts[static_cast<std::size_t>(from)][1]);
        EXPECT_EQ(store.CurrentBlock(), from);

        store.Seek(starts[2][1]);
        EXPECT_EQ(store.CurrentBlock(), 2);
        EXPECT_EQ(store.Cursor(), starts[2][1]);
        EXPECT_EQ(store.NextLine(false), starts[2][2]);
        store.NextLine(false); // the padding, which ends at the block end
        EXPECT_EQ(store.NextLine(false), store.BlockStart(3));
        EXPECT_EQ(store.CurrentBlock(), 3);
        std::string line;
        store.CopyLine(line, false);
        EXPECT_EQ(line, "b3-0");
    }
    // A position that no block's text contains leaves the block index alone.
    store.Seek(starts[1][0]);
    store.Seek(store.BlockEnd(3));
    EXPECT_EQ(store.CurrentBlock(), 1);
}

// Layout of a store as (used bytes, first bytes) per block, to compare two stores.
std::vector<std::string> Layout(const CTextStore& store) {
    std::vector<std::string> out;
    for (int b = 0; b < store.BlockCount(); ++b) {
        out.emplace_back(store.BlockStart(b), store.BlockEnd(b));
    }
    return out;
}

TEST(TextStore, AppendStoreCases) {
    auto fill = [](CTextStore& s, int lines, std::size_t len, char c) {
        for (int i = 0; i < lines; ++i) {
            s.AppendString((std::string(len, c) + '\n').c_str());
        }
    };
    struct Case {
        const char* name;
        int dstLines;
        std::size_t dstLen;
        int srcLines;
        std::size_t srcLen;
        // Expected blocks of the result: dst's plus src's when copied as blocks, or
        // dst's alone when src is appended as one string.
        bool asBlocks;
    };
    const Case cases[] = {
        {"empty source", 3, 10, 0, 0, false},
        {"empty source into empty store", 0, 0, 0, 0, false},
        {"one-block source that fits", 3, 10, 5, 10, false},
        {"one-block source into empty store", 0, 0, 5, 10, false},
        {"one-block source one byte too big", 1, kBlock - 100 - 1, 1, 99, true},
        {"one-block source that just fits", 1, kBlock - 100 - 1, 1, 98, false},
        {"several blocks into empty store", 0, 0, 30, 1000, true},
        {"several blocks into non-empty store", 4, 20, 30, 1000, true},
        {"several blocks into a full store", 8, 1000, 30, 1000, true},
        {"a long-line block", 2, 5, 1, 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextStore dst;
        CTextStore src;
        CTextStore direct; // dst with src's lines appended one string each
        fill(dst, c.dstLines, c.dstLen, 'd');
        fill(direct, c.dstLines, c.dstLen, 'd');
        fill(src, c.srcLines, c.srcLen, 's');
        std::vector<std::string> srcBefore = Layout(src);
        std::vector<std::string> dstBefore = Layout(dst);

        dst.AppendStore(src);
        ExpectInvariants(dst);
        EXPECT_EQ(Layout(src), srcBefore) << "the source changed";
        EXPECT_EQ(StoreBytes(dst), StoreBytes(direct) + StoreBytes(src));

        std::vector<std::string> want;
        if (!c.asBlocks) {
            want = dstBefore;
            if (!src.IsEmpty()) {
                want.back() += StoreBytes(src);
            }
        } else {
            if (!(dstBefore.size() == 1 && dstBefore[0].empty())) {
                want = dstBefore; // an empty first block is replaced, a used one kept
            }
            want.insert(want.end(), srcBefore.begin(), srcBefore.end());
        }
        EXPECT_EQ(Layout(dst), want);

        // Reading and appending go on as usual.
        std::vector<std::string> lines = ReadLines(dst);
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.dstLines + c.srcLines));
        dst.AppendString("end\n");
        ExpectInvariants(dst);
        EXPECT_EQ(ReadLines(dst).back(), "end");
    }
}

} // namespace
