// quorlex-cli: the comparison document driven from a terminal or a script.
#include "ChangedChars.h"
#include "CliOptions.h"
#include "DiffFiles.h"
#include "LargeAlloc.h"
#include "LineCode.h"
#include "MappedFile.h"
#include "Presentation.h"
#include "ProfileRules.h"
#include "QuorlexDoc.h"
#include "QuorlexHost.h"
#include "SafeFile.h"
#include "SameRows.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <climits>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// Messages go out with one write each: iostream's start-up (its locale and eight stream
// objects) would cost a run on two small files more than the comparison itself.
void PrintError(std::string text) {
    text += '\n';
    WriteAll(STDERR_FILENO, text);
}

// The document's host for a terminal: messages go to standard error, and the
// file-information bar is kept for --info.
class CCliHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string& text) override {
        PrintError(text);
        m_bFailed = true;
    }
    void SetBusyCursor(bool) override {}
    void UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                           const std::string& second, const std::string& differences,
                           const std::string& conflicts) override {
        m_bar = {predecessor, first, second, differences, conflicts};
    }
    void UpdateAllViews(EUpdateHint) override {}
    bool CreateDisplayFont(const std::string&, int) override { return true; }
    bool ChooseSaveFile(const std::string&, std::string&) override { return false; }
    void EnterEditMode(const std::string&) override {}

    bool m_bFailed = false;
    std::array<std::string, 5> m_bar;
};

// The four letters a listing row starts with: source, kind, conflict mark, blank.
void PutRowLetters(char* at, unsigned code) {
    const auto letter = [](char c) { return c != 0 ? c : ' '; };
    at[0] = letter(SourceLetter(code));
    at[1] = letter(KindLetter(code));
    at[2] = (code & LC_CONFLICT) ? '!' : '|';
    at[3] = ' ';
}

// The buffer that rows are put together in, kSize bytes and slack past them, and its
// writing out.
template <class Write> class CRowBuffer {
public:
    void Flush() {
        if (m_nUsed > 0) {
            m_write(std::string_view(m_buffer.get(), m_nUsed));
            m_nUsed = 0;
        }
    }

protected:
    static constexpr std::size_t kSize = 128 * 1024;

    CRowBuffer(Write& write, std::size_t slack)
        : m_write(write), m_buffer(std::make_unique_for_overwrite<char[]>(kSize + slack)) {}

    Write& m_write;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_nUsed = 0;
};

// Puts together the rows of --codes, or of a listing without colour, in a buffer that
// stays in the cache: a row's head (the code in hex, or the letters) from a table, then
// its text and LF, which the listing holds as one string, in one copy. Appending a byte
// at a time to a string took a tenth of a merge of a million lines.
template <class Write> class CRowWriter : public CRowBuffer<Write> {
    using Base = CRowBuffer<Write>;
    using Base::kSize;
    using Base::m_buffer;
    using Base::m_nUsed;
    using Base::m_write;

public:
    using Base::Flush;

    CRowWriter(ECliMode mode, Write& write) : Base(write, 0) {
        static const char kHex[] = "0123456789abcdef";
        m_nHead = mode == ECliMode::Codes ? 3 : 4;
        for (unsigned code = 0; code < 256; ++code) {
            char* head = m_heads[code];
            if (mode == ECliMode::Codes) {
                head[0] = kHex[code >> 4];
                head[1] = kHex[code & 15];
                head[2] = ' ';
            } else {
                PutRowLetters(head, code);
            }
        }
    }

    void Add(unsigned code, std::string_view text) {
        // The listing keeps an LF after each text; a text from elsewhere gets its own.
        const bool lf = text.data()[text.size()] == '\n';
        const std::size_t row = m_nHead + text.size() + 1;
        if (row > kSize - m_nUsed) {
            Flush();
            if (row > kSize) {
                m_write(std::string_view(m_heads[code & 0xFF], m_nHead));
                m_write(lf ? std::string_view(text.data(), text.size() + 1) : text);
                if (!lf) {
                    m_write(std::string_view("\n", 1));
                }
                return;
            }
        }
        char* at = m_buffer.get() + m_nUsed;
        std::memcpy(at, m_heads[code & 0xFF], m_nHead);
        std::memcpy(at + m_nHead, text.data(), text.size() + (lf ? 1 : 0));
        at[row - 1] = '\n';
        m_nUsed += row;
    }

private:
    char m_heads[256][4];
    std::size_t m_nHead;
};

void AppendColor(std::string& out, bool background, std::uint32_t color) {
    out += background ? "\x1b[48;2;" : "\x1b[38;2;";
    out += std::to_string(color & 0xFF);
    out += ';';
    out += std::to_string((color >> 8) & 0xFF);
    out += ';';
    out += std::to_string((color >> 16) & 0xFF);
    out += 'm';
}

// Puts together the rows of a coloured listing: the text's colour, the letters and the
// band as the view draws it when coloured by type, then the text with its changed
// characters in reverse video, the band's colour on the text's, and a reset. A code's
// head (both colours and the letters) is made the first time the code is met and copied
// after that, and a row goes into the buffer in a few copies: formatting the colours
// anew for every row cost more than the rest of a listing of near-identical files.
template <class Write> class CColorRowWriter : public CRowBuffer<Write> {
    using Base = CRowBuffer<Write>;
    using Base::kSize;
    using Base::m_buffer;
    using Base::m_nUsed;
    using Base::m_write;

public:
    using Base::Flush;

    CColorRowWriter(const CColorSet& colors, Write& write)
        : Base(write, kSlack), m_colors(colors) {}

    // marks: the ranges of text to show in reverse video.
    void Add(unsigned code, std::string_view text, std::span<const SCharRange> marks) {
        const SHead& head = Head(code & 0xFF);
        const std::size_t markCount = marks.size();
        const std::size_t row = head.m_nLength + text.size() +
                                markCount * (kMarkOn.size() + kMarkOff.size()) + kEnd.size();
        if (row > kSize - m_nUsed) {
            Flush();
            if (row > kSize) {
                AddLong(head, text, marks);
                return;
            }
        }
        // The head and the end are copied whole, a fixed size the compiler turns into a
        // few moves, into the slack past the row; only the text has a length of its own.
        char* at = m_buffer.get() + m_nUsed;
        std::memcpy(at, head.m_text, sizeof head.m_text);
        at += head.m_nLength;
        std::size_t from = 0;
        for (std::size_t i = 0; i < markCount; ++i) {
            const SCharRange& mark = marks[i];
            at = Copy(at, text.substr(from, mark.m_nBegin - from));
            at = Copy(at, kMarkOn);
            at = Copy(at, text.substr(mark.m_nBegin, mark.m_nEnd - mark.m_nBegin));
            at = Copy(at, kMarkOff);
            from = mark.m_nEnd;
        }
        at = Copy(at, text.substr(from));
        static_assert(std::string_view(kEndPadded, kEnd.size()) == kEnd);
        std::memcpy(at, kEndPadded, 8);
        m_nUsed += row;
    }

private:
    static constexpr std::string_view kMarkOn = "\x1b[7m";
    static constexpr std::string_view kMarkOff = "\x1b[27m";
    static constexpr std::string_view kEnd = "\x1b[0m\n";
    static constexpr char kEndPadded[8] = {'\x1b', '[', '0', 'm', '\n', 0, 0, 0};
    // Room past the end of the buffer for the whole copies of a head and of the end.
    static constexpr std::size_t kSlack = 64;
    // Two escapes of at most 19 bytes ("\x1b[38;2;255;255;255m") and four letters.
    struct SHead {
        char m_text[48] = {};
        std::uint8_t m_nLength = 0; // 0: not made yet
    };

    static char* Copy(char* at, std::string_view bytes) {
        std::memcpy(at, bytes.data(), bytes.size());
        return at + bytes.size();
    }

    const SHead& Head(unsigned code) {
        SHead& head = m_heads[code];
        if (head.m_nLength == 0) {
            std::string text;
            AppendColor(text, false, m_colors[TextColorIndex(code)]);
            char letters[4];
            PutRowLetters(letters, code);
            text.append(letters, sizeof letters);
            AppendColor(text, true, m_colors[TypeBandIndex(code)]);
            std::memcpy(head.m_text, text.data(), text.size());
            head.m_nLength = static_cast<std::uint8_t>(text.size());
        }
        return head;
    }

    // A row longer than the buffer: its pieces go out as they are, the long ones without
    // a copy.
    void AddLong(const SHead& head, std::string_view text, std::span<const SCharRange> marks) {
        m_write(std::string_view(head.m_text, head.m_nLength));
        std::size_t from = 0;
        for (const SCharRange& mark : marks) {
            m_write(text.substr(from, mark.m_nBegin - from));
            m_write(kMarkOn);
            m_write(text.substr(mark.m_nBegin, mark.m_nEnd - mark.m_nBegin));
            m_write(kMarkOff);
            from = mark.m_nEnd;
        }
        m_write(text.substr(from));
        m_write(kEnd);
    }

    const CColorSet& m_colors;
    SHead m_heads[256];
};

// A file that was mapped and changed while it was compared may have given lines of two
// versions: that fails the comparison, as a file that could not be read would. True when
// it did.
bool ReportChangedFile(CMessageSink& sink) {
    const std::string changed = FirstChangedMappedFile();
    if (changed.empty()) {
        return false;
    }
    sink.ShowMessage(ChangedWhileComparedMessage(changed));
    sink.ShowMessage("Diff failed");
    return true;
}

// Writes every byte of the pieces, as few writes as the system takes them in; false with
// errno set when a write fails.
bool WriteAllPieces(int fd, std::vector<struct iovec>& pieces) {
    std::size_t at = 0;
    while (at < pieces.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - at, IOV_MAX));
        const ssize_t wrote = ::writev(fd, pieces.data() + at, count);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Past the pieces written whole, into the one written in part.
        auto left = static_cast<std::size_t>(wrote);
        while (at < pieces.size() && left >= pieces[at].iov_len) {
            left -= pieces[at].iov_len;
            ++at;
        }
        if (left > 0) {
            pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + left;
            pieces[at].iov_len -= left;
        }
        if (wrote == 0 && at < pieces.size() && pieces[at].iov_len > 0) {
            errno = EIO;
            return false;
        }
    }
    return true;
}

// The head and the end of a common line's row, as the row writer of the mode puts it
// together, found by asking it for rows of a few texts; none when a row is not the text
// between a fixed head and end.
std::optional<std::pair<std::string, std::string>> CommonRowParts(ECliMode mode, bool color,
                                                                  const CColorSet& colors) {
    const auto rowOf = [&](const std::string& text) {
        std::string out;
        const auto put = [&out](std::string_view bytes) { out += bytes; };
        if (color) {
            CColorRowWriter rows(colors, put);
            rows.Add(LC_COMMON, text, {});
            rows.Flush();
        } else {
            CRowWriter rows(mode, put);
            rows.Add(LC_COMMON, text);
            rows.Flush();
        }
        return out;
    };
    const std::string empty = rowOf("");
    const std::string one = rowOf("x");
    const std::size_t split = static_cast<std::size_t>(
        std::mismatch(empty.begin(), empty.end(), one.begin(), one.end()).first - empty.begin());
    std::string head = empty.substr(0, split);
    std::string end = empty.substr(split);
    for (const std::string text : {"x", "two words\t", "   "}) {
        if (rowOf(text) != head + text + end) {
            return std::nullopt;
        }
    }
    return std::make_pair(std::move(head), std::move(end));
}

// Whether the files, all of size bytes, hold the same bytes at their start and at their
// end, where most edits of files that keep their size show: read without mapping them.
bool SameSamples(const std::vector<std::string>& names, std::size_t size) {
    constexpr std::size_t kSample = 4096;
    const std::size_t places[2] = {0, size > kSample ? size - kSample : 0};
    const std::size_t length = std::min(size, kSample);
    std::string want[2];
    for (const std::string& name : names) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        bool same = true;
        for (int k = 0; k < 2 && same; ++k) {
            char bytes[kSample];
            same = ::pread(fd, bytes, length, static_cast<off_t>(places[k])) ==
                   static_cast<ssize_t>(length);
            if (same && &name == &names[0]) {
                want[k].assign(bytes, length);
            } else if (same) {
                same = std::memcmp(bytes, want[k].data(), length) == 0;
            }
        }
        ::close(fd);
        if (!same) {
            return false;
        }
    }
    return true;
}

// Files this large go to the comparison, which refuses a file of too many lines or a line
// too long to be compared; below it neither limit can be reached.
constexpr off_t kSameBytesLargest = off_t{1} << 30;

// The listing of files that all hold the same bytes, each line a common line, written
// straight from the bytes of the first (see CSameRows): what git hands over for a file
// it sees unchanged, and what a merge of three equal files is. The exit status, or none
// when the files are to be compared as usual: they differ, one is not a regular file, a
// byte needs folding, or the mode writes more than the listing.
std::optional<int> ListSameFiles(const SCliOptions& options, bool color, const CColorSet& colors,
                                 CCliHost& host) {
    if ((options.m_mode != ECliMode::Listing && options.m_mode != ECliMode::Codes) ||
        !options.m_strOutput.empty()) {
        return std::nullopt;
    }
    // Files of other sizes cost a stat each, and most files of the same size that differ
    // a few reads more.
    const std::size_t count = options.m_files.size();
    std::vector<struct stat> named(count);
    for (std::size_t n = 0; n < count; ++n) {
        struct stat& st = named[n];
        if (::stat(options.m_files[n].c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size <= 0 || st.st_size >= kSameBytesLargest || st.st_size != named[0].st_size) {
            return std::nullopt;
        }
    }
    const struct stat& first = named[0];
    const auto size = static_cast<std::size_t>(first.st_size);
    if (!SameSamples(options.m_files, size)) {
        return std::nullopt;
    }
    // Rows written into one of the files themselves (quorlex-cli a b >> a) would change
    // the bytes they come from; the comparison copies the lines before it writes.
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
        for (const struct stat& st : named) {
            if (st.st_dev == out.st_dev && st.st_ino == out.st_ino) {
                return std::nullopt;
            }
        }
    }
    CTaskGroup group(first.st_size >= kStartThreadsFrom ? ComparisonThreads() : 1);
    if (group.Threads() > 1) {
        group.StartAll(); // they take a while to be first scheduled, as the files map
    }
    // A file named twice (or through another link) is read once.
    std::vector<std::unique_ptr<CMappedFile>> mapped(count);
    std::vector<struct stat> stats(count);
    const bool populateApart = group.Threads() > 1 && count > 1;
    for (std::size_t n = 0; n < count; ++n) {
        mapped[n] = CSourceFile::MapBytes(options.m_files[n], stats[n], !populateApart);
    }
    if (populateApart) {
        // The page-table entries are made in parts on all the threads: on three CPUs two
        // files of 25 MB were listed in 0.90 of the time it took with the entries made
        // file after file as each was mapped.
        constexpr std::size_t kPart = std::size_t{4} << 20;
        const std::size_t parts = (size + kPart - 1) / kPart;
        group.Run(static_cast<int>(count * parts), [&](int k) {
            const auto n = static_cast<std::size_t>(k);
            if (const auto& file = mapped[n / parts]) {
                file->Populate(n % parts * kPart, kPart);
            }
        });
    }
    std::vector<const char*> texts;
    for (std::size_t n = 0; n < count; ++n) {
        if (!mapped[n] || static_cast<std::size_t>(stats[n].st_size) != size) {
            return std::nullopt;
        }
        texts.push_back(mapped[n]->Data());
        for (std::size_t k = 0; k < n; ++k) {
            if (stats[k].st_dev == stats[n].st_dev && stats[k].st_ino == stats[n].st_ino) {
                texts[n] = texts[k];
                break;
            }
        }
    }
    CSameRows rows(texts[0], size, std::vector<const char*>(texts.begin() + 1, texts.end()));
    if (!rows.Check(group)) {
        // The comparison takes the mappings over rather than making them again.
        for (std::size_t n = 0; n < count; ++n) {
            CSourceFile::OfferMapping(std::move(mapped[n]), stats[n]);
        }
        return std::nullopt;
    }
    const auto parts = CommonRowParts(options.m_mode, color, colors);
    if (!parts) {
        return std::nullopt;
    }
    for (std::size_t n = 0; n < count; ++n) {
        const auto& names = options.m_files;
        if (std::find(names.begin(), names.begin() + static_cast<long>(n), names[n]) ==
            names.begin() + static_cast<long>(n)) {
            CSourceFile::MappedBytesLoaded(names[n]);
        }
    }
    // A file changed since it was mapped fails the run before anything is written.
    if (ReportChangedFile(host)) {
        return 2;
    }
    // The rows go out past the stream's buffer, a few pieces in one write.
    int outError = std::fflush(stdout) != 0 ? errno : 0;
    // Room for every piece a write is handed (three a stretch at most), so that nothing
    // is allocated while the threads wait for the writing.
    std::vector<struct iovec> pieces;
    pieces.reserve(256);
    const auto writePieces = [&](const std::vector<std::string_view>& batch) {
        pieces.clear();
        for (std::string_view piece : batch) {
            pieces.push_back({const_cast<char*>(piece.data()), piece.size()});
        }
        if (outError == 0 && !WriteAllPieces(STDOUT_FILENO, pieces)) {
            outError = errno;
        }
    };
    if (!rows.Write(parts->first, parts->second, group, writePieces)) {
        host.ShowMessage(NoMemoryToCompareMessage(options.m_files[0], options.m_files[1]));
        host.ShowMessage("Diff failed");
        return 2;
    }
    if (std::fflush(stdout) != 0 && outError == 0) {
        outError = errno;
    }
    if (outError != 0 || std::ferror(stdout)) {
        PrintError("Unable to write the output" + ReasonLine(outError));
        return 2;
    }
    // The rows came from the mapped bytes: a file changed while they were written has
    // given rows of two versions.
    if (ReportChangedFile(host)) {
        return 2;
    }
    return 0;
}

int RunDocument(const SCliOptions& options, const CProfile& profile) {
    CCliHost host;
    CQuorlexDoc doc(host, &profile);
    if (options.m_bWorkHarderGiven) {
        doc.SetWorkHarder(options.m_bWorkHarder);
    }
    if (options.m_bLineWindowGiven) {
        doc.SetLineWindow(options.m_nLineWindow);
    }
    if (options.m_bRefineGiven) {
        doc.SetRefine(options.m_bRefine);
    }
    if (options.m_lineEnds) {
        doc.SetLineEndsForRun(*options.m_lineEnds);
    }
    doc.SetConflictMarkers(options.m_bConflictMarkers);
    doc.SetDisplayNames({options.m_labels[0], options.m_labels[1], options.m_labels[2]});
    // A terminal has no palette, so the colours are those of any display without one.
    doc.ReadColors(0);
    const bool color = options.m_mode == ECliMode::Listing &&
                       (options.m_color == EColorWhen::Always ||
                        (options.m_color == EColorWhen::Auto && ::isatty(STDOUT_FILENO)));
    if (const std::optional<int> status = ListSameFiles(options, color, doc.Settings().m_crColors, host)) {
        return *status;
    }
    const bool merge = options.m_files.size() == 3;
    if (merge) {
        doc.RunMerge(options.m_bIgnoreWhiteSpace, options.m_files[0], options.m_files[1],
                     options.m_files[2]);
    } else {
        doc.RunDiff(options.m_bIgnoreWhiteSpace, options.m_files[0], options.m_files[1]);
    }
    CSourceFile::DropOfferedMappings();
    if (host.m_bFailed) {
        return 2;
    }
    // The listing holds its own copy of every line, and the loaded files, mapped or not,
    // were let go (and a mapped one checked) once it was built: what is written from here
    // on, the result file too, cannot change with the inputs, even when it is one of them.
    if (ReportChangedFile(host)) {
        return 2;
    }
    // The result file comes first, so that it is written whatever becomes of standard
    // output (a reader that stops early, a full disk).
    bool saved = true;
    if (!options.m_strOutput.empty()) {
        doc.SetOutputFile(options.m_strOutput);
        saved = doc.WriteMergeResult() && !host.m_bFailed;
    }

    std::string out;
    out.reserve(1 << 16);
    int outError = 0; // the errno of the first failed write to standard output
    const auto writeBytes = [&](std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && outError == 0) {
            outError = errno;
        }
    };
    auto flush = [&](bool force) {
        if (out.size() >= (1 << 16) || (force && !out.empty())) {
            writeBytes(out);
            out.clear();
        }
    };
    bool changed = false;
    bool conflict = false;
    const CListing& listing = doc.Listing();
    const CColorSet& colors = doc.Settings().m_crColors;
    const std::int64_t lineCount = listing.LineCount();
    const auto codeAt = [&listing](std::int64_t l) {
        return static_cast<unsigned>(listing.Code(static_cast<int>(l)));
    };
    const auto textAt = [&listing](std::int64_t l) { return listing.Text(static_cast<int>(l)); };
    const bool plainRows =
        options.m_mode == ECliMode::Codes || (options.m_mode == ECliMode::Listing && !color);
    int line = -1;
    if (plainRows) {
        CRowWriter rows(options.m_mode, writeBytes);
        listing.ForEachLine([&](const unsigned code, const std::string_view text) {
            changed |= (code & LC_KINDMASK) != LC_COMMON;
            conflict |= (code & LC_CONFLICT) != 0;
            rows.Add(code, text);
        });
        rows.Flush();
    } else if (color) {
        // The changed characters of a change's lines, as the view marks them, the pairs
        // ahead compared on several threads: on lines edited in many places the search
        // for them is most of the run. Only a coloured listing reads lines by number (and
        // so has the listing index its lines).
        CTaskGroup group(ComparisonThreads());
        CListingMarks changeMarks(&group);
        CColorRowWriter rows(colors, writeBytes);
        listing.ForEachLine([&](const unsigned code, const std::string_view text) {
            ++line;
            changed |= (code & LC_KINDMASK) != LC_COMMON;
            conflict |= (code & LC_CONFLICT) != 0;
            rows.Add(code, text,
                     IsChangeLine(code) ? changeMarks.Find(line, lineCount, codeAt, textAt)
                                        : std::span<const SCharRange>());
        });
        rows.Flush();
    } else {
        listing.ForEachLine([&](const unsigned code, const std::string_view) {
            changed |= (code & LC_KINDMASK) != LC_COMMON;
            conflict |= (code & LC_CONFLICT) != 0;
        });
    }
    if (options.m_mode == ECliMode::Result) {
        // The same bytes as the file that -o writes.
        FormatMergeResult(listing, doc.ResultFormat(), [&](std::string_view bytes) {
            out += bytes;
            flush(false);
            return true;
        });
    }
    if (options.m_mode == ECliMode::Info) {
        static const char* const kLabels[] = {
            "Predecessor: ", "First File: ", "Second File: ", "Differences: ", "Conflicts: "};
        for (std::size_t n = 0; n < host.m_bar.size(); ++n) {
            out += kLabels[n];
            out += host.m_bar[n];
            out += '\n';
        }
    }
    flush(true);
    if (std::fflush(stdout) != 0 && outError == 0) {
        outError = errno;
    }
    if (outError != 0 || std::ferror(stdout)) {
        PrintError("Unable to write the output" + ReasonLine(outError));
        return 2;
    }
    if (!saved) {
        return 2;
    }
    return merge ? (conflict ? 1 : 0) : (changed ? 1 : 0);
}

// The difference text goes to standard output as it is written, through one buffer,
// instead of being kept whole first: the same bytes, in less memory and time.
class CStreamOutput : public CDiffTextOutput {
public:
    CStreamOutput() = default;
    CStreamOutput(const CStreamOutput&) = delete;
    CStreamOutput& operator=(const CStreamOutput&) = delete;
    ~CStreamOutput() override { FreeLarge(m_buffer, kSize); }

    // The buffer is taken when the text begins, not before the files load: by then the
    // tables of the search have gone back to the pool of large arrays, and the buffer
    // takes their pages, already faulted in, instead of fresh ones (a fault each). Left
    // uninitialised: on small files only the pages that output reaches are touched.
    void Begin(std::size_t) override {
        if (!m_buffer) {
            m_buffer = static_cast<char*>(AllocLarge(kSize));
        }
    }
    void Marker(EDiffLineMark, const char* text, std::size_t length) override {
        m_bDiffer = true;
        Put(text, length);
    }
    // The lines lie in the store one after another, each with its LF: a run of them goes
    // out as it lies, copied into the buffer, or written straight from the file's text
    // when it would fill the buffer anyway. Only the file's last line, when it had no LF,
    // ends in a NUL instead, and it ends its run.
    void Lines(const CSourceFile& file, int from, int to) override {
        while (from < to) {
            std::string_view run = file.LinesInBlock(from, to, &from);
            const bool noLineFeed = !run.empty() && run.back() == '\0';
            if (noLineFeed) {
                run.remove_suffix(1);
            }
            Put(run.data(), run.size());
            if (noLineFeed) {
                Put("\n", 1);
            }
        }
    }

    // Writes what is left; false when any write failed.
    bool Finish() {
        Flush();
        return m_bOk;
    }
    // The errno of the failed write.
    int Error() const { return m_nError; }
    bool Differ() const { return m_bDiffer; }

private:
    // No larger than what AllocLarge still takes from the heap, so that the buffer alone
    // never maps a region of huge pages for a comparison of small files.
    static constexpr std::size_t kSize = 64 * 1024;

    void Put(const char* p, std::size_t n) {
        if (n >= kSize) {
            Flush();
            Write({p, n});
            return;
        }
        if (n > kSize - m_nUsed) {
            // The buffer goes out full, as the writes of a long text are best.
            const std::size_t fits = kSize - m_nUsed;
            std::memcpy(m_buffer + m_nUsed, p, fits);
            m_nUsed = kSize;
            Flush();
            p += fits;
            n -= fits;
        }
        std::memcpy(m_buffer + m_nUsed, p, n);
        m_nUsed += n;
    }
    void Flush() {
        if (m_nUsed == 0) {
            return;
        }
        Write({m_buffer, m_nUsed});
        m_nUsed = 0;
    }
    void Write(std::string_view bytes) {
        // After a failed write nothing more is tried; the caller reports it once.
        if (m_bOk && !WriteAll(STDOUT_FILENO, bytes)) {
            m_bOk = false;
            m_nError = errno;
        }
    }

    char* m_buffer = nullptr; // from AllocLarge, kSize bytes
    std::size_t m_nUsed = 0;
    bool m_bOk = true;
    int m_nError = 0;
    bool m_bDiffer = false;
};

int RunDiffText(const SCliOptions& options, const CProfile& profile) {
    CCliHost sink;
    const CProfileSettings settings = ReadProfileSettings(profile, 0);
    const bool workHarder =
        options.m_bWorkHarderGiven ? options.m_bWorkHarder : settings.m_bWorkHarder;
    const int lineWindow =
        options.m_bLineWindowGiven ? options.m_nLineWindow : settings.m_nLineWindow;
    if (std::fflush(stdout) != 0) {
        sink.ShowMessage("Unable to write the output");
        return 2;
    }
    CStreamOutput text;
    if (!DiffFiles(options.m_files[0], options.m_files[1], text,
                   SDiffOptions{options.m_bIgnoreWhiteSpace, workHarder, lineWindow,
                                options.m_bRefineGiven ? options.m_bRefine : settings.m_bRefine},
                   &sink)) {
        sink.ShowMessage("Diff failed");
        return 2;
    }
    const bool written = text.Finish();
    if (ReportChangedFile(sink)) {
        return 2;
    }
    if (!written) {
        sink.ShowMessage("Unable to write the output" + ReasonLine(text.Error()));
        return 2;
    }
    return text.Differ() ? 1 : 0;
}

// The size from which input files are mapped: below it, reading costs no more than a
// mapping's set-up and faults.
constexpr std::size_t kMapFilesFrom = std::size_t{2} << 20;
std::string s_stopAfterMapping;

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away early (| head) makes the next write fail with EPIPE, which
    // is reported, instead of ending the program before the result file is written.
    std::signal(SIGPIPE, SIG_IGN);
    // A standard stream the program was started without keeps its number taken, so that
    // no file opened later gets it (the result file must not take in the listing). Opened
    // for reading only, it fails every write as the closed stream would.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd) {
            return 2;
        }
    }
    // Large files are mapped rather than read into fresh memory: they are in the page
    // cache already, and this program reads each once and is gone. A file that changes
    // meanwhile fails the comparison (ReportChangedFile).
    WatchMappedFiles();
    CSourceFile::MapFilesFrom(kMapFilesFrom);
    if (const char* stopAt = std::getenv("QUORLEX_TEST_STOP_AFTER_MAPPING")) {
        // For tests that change a file between its load and its use: the program stops
        // itself once that file is mapped and loaded, until it is continued.
        s_stopAfterMapping = stopAt;
        CSourceFile::SetAfterMappedLoad([](const std::string& name) {
            if (name == s_stopAfterMapping) {
                ::raise(SIGSTOP);
            }
        });
    }
    SCliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error)) {
        PrintError("quorlex-cli: " + error);
        WriteAll(STDERR_FILENO, kCliUsage);
        return 2;
    }
    if (options.m_bHelp) {
        WriteAll(STDOUT_FILENO, kCliUsage);
        return 0;
    }
    if (options.m_bVersion) {
        WriteAll(STDOUT_FILENO, "quorlex-cli 1.0\n");
        return 0;
    }
    // A profile that is refused says so on standard error, and the run goes on with the
    // defaults: that is no failure of the comparison.
    class CProfileNotice : public CMessageSink {
    public:
        void ShowMessage(const std::string& text) override { PrintError(text); }
    } notice;
    CProfile profile(ProfilePath());
    profile.SetMessageSink(&notice);
    switch (options.m_mode) {
    case ECliMode::DiffText:
        return RunDiffText(options, profile);
    default:
        return RunDocument(options, profile);
    }
}
