#include "SourceFile.h"
#include "RecordingSink.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qtest::CRecordingSink;
using qtest::CTempDir;

// HashLine of a key on its own, with other bytes than a loaded file has after it.
std::uint32_t HashOfCopy(const std::string& key) {
    std::string buffer = "#" + key + std::string(CSourceFile::kReadSlack, '\x5a');
    return HashLine(buffer.data() + 1, key.size());
}

// A plain model of reading a file as text: CR LF reads as LF, Ctrl-Z ends the text, a
// last line without LF is a line.
std::string ModelText(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 26) {
            break;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    return text;
}

std::vector<std::string> ModelLines(const std::string& bytes) {
    const std::string text = ModelText(bytes);
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) {
        lines.push_back(cur);
    }
    return lines;
}

// Checks every way of reaching the lines of a loaded file against the lines of the model.
void ExpectLines(CSourceFile& file, const std::string& bytes) {
    const std::vector<std::string> want = ModelLines(bytes);
    const std::string text = ModelText(bytes);
    // Every line is followed by its LF, but for a last line that had none: a NUL.
    const char lastEnd = !text.empty() && text.back() != '\n' ? '\0' : '\n';
    const auto endOf = [&](int i) { return i + 1 == file.m_nLines ? lastEnd : '\n'; };
    ASSERT_EQ(file.m_nLines, static_cast<int>(want.size()));
    for (int i = 0; i < file.m_nLines; ++i) {
        const std::string& w = want[static_cast<std::size_t>(i)];
        ASSERT_EQ(file.GetLineLength(i), w.size()) << "line " << i;
        // The hash made while loading is that of the line alone.
        EXPECT_EQ(file.GetLineHash(i), HashOfCopy(w)) << "line " << i;
        EXPECT_EQ(file.GetLineView(i), w) << "line " << i;
        EXPECT_EQ(file.GetLineView(i).data(), file.GetLine(i));
        // Each index entry is the line's text, followed by the byte that ends it.
        EXPECT_EQ(std::memcmp(file.GetLine(i), w.data(), w.size()), 0) << "line " << i;
        EXPECT_EQ(file.GetLine(i)[w.size()], endOf(i)) << "line " << i;
    }
    // Runs of lines as they lie in the store, from every start to the end and to a few
    // lines on: each line and its end, a view at most as far as the block goes.
    for (int from = 0; from < file.m_nLines; from += 1 + from / 3) {
        for (int to : {from + 1, from + 3, file.m_nLines}) {
            to = std::min(to, file.m_nLines);
            std::string got;
            for (int at = from; at < to;) {
                const int before = at;
                got += file.LinesInBlock(at, to, &at);
                ASSERT_GT(at, before) << "lines " << from << " to " << to;
                ASSERT_LE(at, to) << "lines " << from << " to " << to;
            }
            std::string expected;
            for (int i = from; i < to; ++i) {
                expected += want[static_cast<std::size_t>(i)] + endOf(i);
            }
            EXPECT_EQ(got, expected) << "lines " << from << " to " << to;
        }
    }
    EXPECT_TRUE(file.LinesInBlock(file.m_nLines, file.m_nLines).empty());
    file.RewindLines();
    for (int i = 0; i < file.m_nLines; ++i) {
        ASSERT_FALSE(file.AtEnd()) << "line " << i;
        EXPECT_EQ(file.m_nCurLine, i);
        EXPECT_EQ(file.m_pCurLine, file.GetLine(i));
        EXPECT_EQ(file.MoveNext(), 1);
    }
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.m_nCurLine, file.m_nLines);
    EXPECT_EQ(file.MoveNext(), 0);
    EXPECT_EQ(file.m_nCurLine, file.m_nLines);
}

// Loading the same bytes from memory gives the same lines, and the same refusal.
void ExpectSameFromBytes(const std::string& bytes, const std::string& name) {
    CRecordingSink sink;
    CSourceFile file;
    ASSERT_EQ(file.LoadBytes(bytes.data(), bytes.size(), name, &sink), 1) << "from bytes";
    EXPECT_TRUE(sink.m_messages.empty());
    ExpectLines(file, bytes);
}

// A file of unknown size is read in chunks: the same bytes through a pipe give the same
// lines wherever the chunks end.
void ExpectSameThroughPipe(const std::string& bytes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < bytes.size()) {
            ssize_t put = write(fds[1], bytes.data() + at, bytes.size() - at);
            if (put <= 0) {
                break;
            }
            at += static_cast<std::size_t>(put);
        }
        close(fds[1]);
    });
    CRecordingSink sink;
    CSourceFile file;
    const int loaded = file.Load("/proc/self/fd/" + std::to_string(fds[0]), &sink);
    writer.join();
    close(fds[0]);
    ASSERT_EQ(loaded, 1) << "through a pipe";
    EXPECT_TRUE(sink.m_messages.empty());
    ExpectLines(file, bytes);
}

struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(SourceFile, LoadsLinesAsText) {
    const std::string longLine(100000, 'L');
    const LoadCase cases[] = {
        {"empty file", "", {}},
        {"LF ends", "a\nbb\nccc\n", {"a", "bb", "ccc"}},
        {"CR LF ends", "a\r\nbb\r\nccc\r\n", {"a", "bb", "ccc"}},
        {"mixed ends", "a\r\nbb\nccc\r\n", {"a", "bb", "ccc"}},
        {"lone CR stays", "a\rb\nc\r\n\r\n", {"a\rb", "c", ""}},
        {"CR CR LF keeps one CR", "a\r\r\n", {"a\r"}},
        {"CR at the very end", "a\nb\r", {"a", "b\r"}},
        {"lone CR only", "\r", {"\r"}},
        {"LF CR", "\n\r", {"", "\r"}},
        {"no final LF", "a\nlast", {"a", "last"}},
        {"no final LF after CR LF", "a\r\nlast", {"a", "last"}},
        {"one empty line", "\n", {""}},
        {"empty lines", "\n\na\n\n", {"", "", "a", ""}},
        {"empty CR LF lines", "\r\n\r\n", {"", ""}},
        {"Ctrl-Z ends the text",
         "a\nb\x1a"
         "c\nd\n",
         {"a", "b"}},
        {"Ctrl-Z at the start",
         "\x1a"
         "a\n",
         {}},
        {"Ctrl-Z after LF", "a\n\x1a\n", {"a"}},
        {"Ctrl-Z between CR and LF", "a\r\x1a\n", {"a\r"}},
        {"blanks and control bytes stay", " \t a \f\x01\x7f\xff\n", {" \t a \f\x01\x7f\xff"}},
        {"100000-character line", "x\n" + longLine + "\ny\n", {"x", longLine, "y"}},
        {"100000-character last line, no LF", longLine, {longLine}},
        {"100000-character line, CR LF", longLine + "\r\n", {longLine}},
    };
    CTempDir dir;
    int n = 0;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ModelLines(c.bytes), c.lines) << "the model disagrees with the table";
        std::string name = dir.Write("case" + std::to_string(n++) + ".txt", c.bytes);
        CRecordingSink sink;
        CSourceFile file;
        ASSERT_EQ(file.Load(name, &sink), 1);
        EXPECT_TRUE(sink.m_messages.empty());
        ExpectLines(file, c.bytes);
        ExpectSameFromBytes(c.bytes, name);
    }
}

// Lines near and above the block size, and line ends at every position around the
// sizes a reader is likely to read in, load like any other.
TEST(SourceFile, LoadIsIndependentOfBufferBoundaries) {
    CTempDir dir;
    std::vector<std::size_t> boundaries = {8192, 60 * 1024, 65536, 1 << 20, (1 << 20) + 60 * 1024};
    int n = 0;
    for (std::size_t boundary : boundaries) {
        for (int shift = -2; shift <= 1; ++shift) {
            std::size_t at = static_cast<std::size_t>(static_cast<long>(boundary) + shift);
            for (const char* tail : {"\r\nnext\r\n", "\rnext\n", "\r", "\n\r\n",
                                     "\x1a"
                                     "x"}) {
                // Lines of q up to offset `at`, where the tail begins.
                std::string bytes(at, 'q');
                for (std::size_t p = 100; p < at; p += 997) {
                    bytes[p] = '\n';
                }
                bytes += tail;
                SCOPED_TRACE(std::to_string(at) + " " + tail);
                std::string name =
                    dir.Write(std::string("b").append(std::to_string(n++)).append(".txt"), bytes);
                CSourceFile file;
                CRecordingSink sink;
                ASSERT_EQ(file.Load(name, &sink), 1);
                ExpectLines(file, bytes);
                ExpectSameFromBytes(bytes, name);
                ExpectSameThroughPipe(bytes);
            }
        }
    }
}

// Equal keys hash equal and compare equal wherever they lie and whatever follows them; a
// key with one byte changed compares unequal and, for these keys, hashes differently, so
// that no byte of a key is left out of its hash.
TEST(SourceFile, LineHashAndComparisonSeeEveryByteAndNoMore) {
    std::mt19937 rng(5);
    const std::size_t slack = CSourceFile::kReadSlack;
    int sameHashes = 0;
    for (std::size_t n = 0; n <= 150; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        std::string key;
        for (std::size_t i = 0; i < n; ++i) {
            key += static_cast<char>('a' + rng() % 3);
        }
        // Two copies at different alignments, followed by different bytes.
        std::string one = key + std::string(slack, 'x');
        std::string two = "..." + key + std::string(slack, 'y');
        const char* p = one.data();
        const char* q = two.data() + 3;
        EXPECT_EQ(HashLine(p, n), HashLine(q, n));
        EXPECT_TRUE(SameLineBytes(p, q, n));
        for (std::size_t at = 0; at < n; ++at) {
            std::string changed = two;
            changed[3 + at] = static_cast<char>(changed[3 + at] ^ 0x20);
            EXPECT_FALSE(SameLineBytes(p, changed.data() + 3, n)) << "byte " << at;
            sameHashes += HashLine(p, n) == HashLine(changed.data() + 3, n);
        }
        if (n > 0) {
            EXPECT_NE(HashLine(p, n), HashLine(p, n - 1)) << "a key and its start";
        }
    }
    EXPECT_EQ(sameHashes, 0);
}

// Files of dense line feeds, long enough for the counts of line feeds to be gathered
// many times over: every line is found, none runs into the next.
TEST(SourceFile, LoadsDenseLineFeeds) {
    CTempDir dir;
    int n = 0;
    for (const char* unit : {"\n", "}\n", "ab\n", "\r\n", "a\r\n"}) {
        for (int count : {1000, 2039, 2040, 2041, 9000, 70000}) {
            std::string bytes;
            for (int k = 0; k < count; ++k) {
                bytes += unit;
            }
            SCOPED_TRACE(std::to_string(count) + " of " + unit);
            const std::string name =
                dir.Write(std::string("d").append(std::to_string(n++)).append(".txt"), bytes);
            CSourceFile file;
            ASSERT_EQ(file.Load(name, nullptr), 1);
            ExpectLines(file, bytes);
            ExpectSameFromBytes(bytes, name);
        }
    }
    // Stretches of nothing but empty lines take one hash for all: text lines around
    // them, and a long line that starts before such a stretch and ends in it.
    const std::string blank(40000, '\n');
    for (const std::string& bytes :
         {"x" + blank + "abc\n" + blank + "end", std::string(32760, 'y') + blank + "z\n",
          blank + std::string(70000, 'w') + "\n" + blank}) {
        const std::string name =
            dir.Write(std::string("m").append(std::to_string(n++)).append(".txt"), bytes);
        CSourceFile file;
        ASSERT_EQ(file.Load(name, nullptr), 1);
        ExpectLines(file, bytes);
    }
}

// Random text: line ends at every offset of the scanner's 16- and 64-byte steps, and CR
// or Ctrl-Z alone, early or late, after a long clean stretch or none.
TEST(SourceFile, LoadMatchesTheModelOnRandomText) {
    CTempDir dir;
    std::mt19937 rng(11);
    const char plain[] = {'a', 'b', ' ', '\n', '\n'};
    for (int n = 0; n < 400; ++n) {
        std::string bytes;
        std::size_t length = rng() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += plain[rng() % sizeof plain];
        }
        if (n % 3 != 0 && !bytes.empty()) {
            bytes[rng() % bytes.size()] = n % 3 == 1 ? '\r' : '\x1a';
        }
        SCOPED_TRACE("case " + std::to_string(n));
        std::string name =
            dir.Write(std::string("r").append(std::to_string(n)).append(".txt"), bytes);
        CSourceFile file;
        CRecordingSink sink;
        ASSERT_EQ(file.Load(name, &sink), 1);
        ExpectLines(file, bytes);
        ExpectSameFromBytes(bytes, name);
    }
}

TEST(SourceFile, RefusesFileWithNulByte) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"NUL inside a line", std::string("a\nb\0c\nd\n", 8)},
        {"NUL alone", std::string("\0", 1)},
        {"NUL as the last byte", std::string("a\nb\n\0", 5)},
        {"NUL after two megabytes of lines",
         std::string(2 << 20, 'a') + "\n" + std::string("x\0y\n", 4)},
    };
    CTempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = dir.Write("nul" + std::to_string(n++) + ".txt", c.bytes);
        CRecordingSink sink;
        CSourceFile file;
        EXPECT_EQ(file.Load(name, &sink), 0);
        ASSERT_EQ(sink.m_messages.size(), 1u);
        EXPECT_EQ(sink.m_messages[0], NulByteMessage(name));
        EXPECT_EQ(file.m_nLines, 0) << "a partial file was kept";
        file.RewindLines();
        EXPECT_TRUE(file.AtEnd());
        EXPECT_EQ(file.MoveNext(), 0);

        CRecordingSink fromBytes;
        CSourceFile memory;
        EXPECT_EQ(memory.LoadBytes(c.bytes.data(), c.bytes.size(), name, &fromBytes), 0);
        EXPECT_EQ(fromBytes.m_messages, sink.m_messages);
        EXPECT_EQ(memory.m_nLines, 0);
    }
    // The message names the file so the user knows which one.
    EXPECT_NE(NulByteMessage("/some/dir/odd-name.c").find("/some/dir/odd-name.c"),
              std::string::npos);
}

TEST(SourceFile, UnopenableFilesAreReported) {
    CTempDir dir;
    std::string missing = (dir.Path() / "no-such-file.txt").string();
    std::string directory = dir.Path().string();
    std::string inMissingDir = (dir.Path() / "nowhere" / "f.txt").string();
    for (const std::string& name : {missing, directory, inMissingDir}) {
        SCOPED_TRACE(name);
        CRecordingSink sink;
        CSourceFile file;
        EXPECT_EQ(file.Load(name, &sink), 0);
        ASSERT_EQ(sink.m_messages.size(), 1u);
        EXPECT_EQ(sink.m_messages[0], "Unable to open file " + name);
        EXPECT_EQ(file.m_nLines, 0);

        CSourceFile silent; // without a sink the failure is still a failure
        EXPECT_EQ(silent.Load(name, nullptr), 0);
    }
}

// Reading this process's own memory from address 0 fails after a successful open,
// which is the one read error that can be produced without special rights.
TEST(SourceFile, ReadErrorAfterOpenIsReported) {
    const std::string name = "/proc/self/mem";
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) {
        GTEST_SKIP() << name << " cannot be opened here";
    }
    char c;
    ssize_t got = ::read(fd, &c, 1);
    ::close(fd);
    if (got >= 0) {
        GTEST_SKIP() << name << " reads without error here";
    }
    CRecordingSink sink;
    CSourceFile file;
    EXPECT_EQ(file.Load(name, &sink), 0);
    ASSERT_EQ(sink.m_messages.size(), 1u);
    EXPECT_EQ(sink.m_messages[0], "Unable to open file " + name);
    EXPECT_EQ(file.m_nLines, 0);
}

// Mapping is turned on for one scope of a test, and off again after it.
class CMappingOn {
public:
    CMappingOn() {
        WatchMappedFiles();
        CSourceFile::MapFilesFrom(1);
    }
    ~CMappingOn() { CSourceFile::MapFilesFrom(0); }
    CMappingOn(const CMappingOn&) = delete;
    CMappingOn& operator=(const CMappingOn&) = delete;
};

// A text of lines of printable bytes exactly size bytes long, ending in last.
std::string TextOfSize(std::size_t size, char last, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, 'a');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = rng() % 9 == 0 ? '\n' : static_cast<char>('a' + rng() % 20);
    }
    if (size > 0) {
        bytes[size - 1] = last;
    }
    return bytes;
}

// A mapped file gives the lines, hashes, runs and ends that reading it gives, whatever
// its size against the page size; a text that needs folding, or that is refused, goes
// the way of reading, with the same lines or the same message.
TEST(SourceFile, MappedFilesLoadAsRead) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct Case {
        std::string name;
        std::string bytes;
        bool mapped;
    };
    std::vector<Case> cases = {
        {"one byte", "x", true},
        {"one LF", "\n", true},
        {"no bytes", "", false},
        {"CR LF ends", "a\r\nbb\r\n" + std::string(3 * page, 'c') + "\r\n", false},
        {"a lone CR", "a\rb\n", false},
        {"Ctrl-Z ends the text", "a\nb\x1a" "c\n", false},
        {"empty lines only", std::string(2 * page, '\n'), true},
        {"one long line without LF", std::string(2 * page + 5, 'L'), true},
    };
    // Around 2 MiB too, from where a file is mapped at a multiple of 2 MiB.
    for (std::size_t pages : {std::size_t{1}, std::size_t{2}, std::size_t{17}, (2u << 20) / page}) {
        for (long delta : {-1L, 0L, 1L}) {
            const std::size_t size = pages * page + static_cast<std::size_t>(delta);
            for (char last : {'\n', 'z'}) {
                cases.push_back({std::to_string(size) + " bytes, last " + std::string(1, last),
                                 TextOfSize(size, last, static_cast<unsigned>(size)), true});
            }
        }
    }
    CTempDir dir;
    CMappingOn mapping;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.Write("map" + std::to_string(n++) + ".txt", c.bytes);
        CRecordingSink sink;
        CSourceFile file;
        ASSERT_EQ(file.Load(name, &sink), 1);
        EXPECT_TRUE(sink.m_messages.empty());
        EXPECT_EQ(file.IsMapped(), c.mapped);
        ExpectLines(file, c.bytes);
        if (file.IsMapped()) {
            // The bytes after the text read as zeros, as far as hashing a line may read.
            const int last = file.m_nLines - 1;
            const char* end = file.GetLine(last) + file.GetLineLength(last) + 1;
            EXPECT_EQ(std::string(end, CSourceFile::kReadSlack),
                      std::string(CSourceFile::kReadSlack, '\0'));
            if (c.bytes.size() >= (2u << 20)) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(file.GetLine(0)) % (2u << 20), 0u)
                    << "a large file mapped off the large pages' bounds";
            }
        }
    }
    // A NUL is refused as when the file is read.
    const std::string nul = dir.Write("nul.txt", std::string(3 * page, 'a') + '\0' + "b\n");
    CRecordingSink sink;
    CSourceFile file;
    EXPECT_EQ(file.Load(nul, &sink), 0);
    EXPECT_EQ(sink.m_messages, std::vector<std::string>{NulByteMessage(nul)});
    EXPECT_FALSE(file.IsMapped());
    EXPECT_EQ(FirstChangedMappedFile(), "") << "no file changed";
}

// A file cut off or rewritten while it is mapped: the lines read as zeros from the cut
// (no bus error ends the program), and the file is told as changed, while it is mapped
// and after it was let go. Each case in a process of its own, as the note of a changed
// file stays for the process.
TEST(SourceFileDeathTest, ChangesUnderAMappingAreTold) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    CTempDir dir;
    const std::string bytes = TextOfSize(8 * page + 100, '\n', 3);
    enum EChange { kCut, kCutToNothing, kRewrite, kGrow };
    for (EChange change : {kCut, kCutToNothing, kRewrite, kGrow}) {
        SCOPED_TRACE(static_cast<int>(change));
        const std::string name = dir.Write("changed" + std::to_string(change) + ".txt", bytes);
        // An old time, so that a write now gives another.
        const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), old, 0), 0);
        EXPECT_EXIT(
            {
                CMappingOn mapping;
                std::string trouble;
                {
                    CSourceFile file;
                    if (file.Load(name, nullptr) != 1 || !file.IsMapped()) {
                        trouble += "not mapped; ";
                    }
                    if (!FirstChangedMappedFile().empty()) {
                        trouble += "changed before the change; ";
                    }
                    if (change == kCut || change == kCutToNothing) {
                        if (::truncate(name.c_str(), change == kCut ? 3 * page + 7 : 0) != 0) {
                            trouble += "no truncate; ";
                        }
                    } else {
                        const int fd = ::open(name.c_str(), O_WRONLY | (change == kGrow ? O_APPEND : 0));
                        const std::string more(change == kGrow ? 10 : bytes.size(), 'w');
                        if (fd < 0 || ::write(fd, more.data(), more.size()) !=
                                          static_cast<ssize_t>(more.size())) {
                            trouble += "no write; ";
                        }
                        ::close(fd);
                    }
                    // Every line read through, as a comparison reads them.
                    std::size_t lfs = 0;
                    for (int n = 0; n < file.m_nLines; ++n) {
                        const std::string_view line = file.GetLineView(n);
                        lfs += static_cast<std::size_t>(std::count(line.begin(), line.end(), 'w'));
                        lfs += line.data()[line.size()] == '\n';
                        (void)HashLine(line.data(), line.size());
                    }
                    for (int at = 0; at < file.m_nLines;) {
                        const std::string_view run = file.LinesInBlock(at, file.m_nLines, &at);
                        lfs += static_cast<std::size_t>(std::count(run.begin(), run.end(), '\n'));
                    }
                    // Past the cut the pages read as zeros.
                    if ((change == kCut || change == kCutToNothing) &&
                        file.GetLine(0)[5 * page] != '\0') {
                        trouble += "the cut-off part still reads; ";
                    }
                    if (FirstChangedMappedFile() != name) {
                        trouble += "not told while mapped; ";
                    }
                    std::fprintf(stderr, "read %zu\n", lfs);
                }
                if (FirstChangedMappedFile() != name) {
                    trouble += "not told after the mapping went; ";
                }
                std::fprintf(stderr, "%s", trouble.c_str());
                std::exit(trouble.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "read [0-9]+\n$");
    }
}

TEST(SourceFile, TrimKeys) {
    const std::string longCore = std::string("a").append(100000, 'b').append(" c");
    struct Case {
        std::string line;
        std::string key;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "a"},
        {"  a b\t ", "a b"},
        {" \t \t", ""},
        {" ", ""},
        {"\t\tx", "x"},
        {"x\t\t", "x"},
        {"a \t b", "a \t b"},
        {"\ra\r", "\ra\r"},
        {"\fa ", "\fa"},
        {" \x01 ", "\x01"},
        {"\xa0"
         "a\xa0",
         "\xa0"
         "a\xa0"},
        {"  " + longCore + "\t\t  ", longCore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        EXPECT_EQ(std::string(CSourceFile::TrimWhiteSpace(c.line.c_str())), c.key);
        std::string_view v = CSourceFile::TrimView(c.line);
        EXPECT_EQ(v, c.key);
        // The view is the key inside the line itself.
        EXPECT_GE(v.data(), c.line.data());
        EXPECT_LE(v.data() + v.size(), c.line.data() + c.line.size());
    }
    // A loaded line ends at its LF, so the key of a line as it lies in the store is
    // that line's alone, not a run into the lines after it.
    CTempDir dir;
    CSourceFile file;
    ASSERT_EQ(file.Load(dir.Write("trim.txt", "  a b\t\n x \n\t\n  last "), nullptr), 1);
    const char* const keys[] = {"a b", "x", "", "last"};
    for (int n = 0; n < file.m_nLines; ++n) {
        EXPECT_EQ(std::string(CSourceFile::TrimWhiteSpace(file.GetLine(n))), keys[n]);
    }
    // Each call overwrites the previous key; the line itself never changes.
    std::string line = "  first ";
    const char* k1 = CSourceFile::TrimWhiteSpace(line.c_str());
    std::string first = k1;
    CSourceFile::TrimWhiteSpace(" second ");
    EXPECT_EQ(first, "first");
    EXPECT_EQ(line, "  first ");
}

} // namespace
