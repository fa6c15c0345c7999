#pragma once

// Helpers for the engine tests: running the engine on lines, walking a difference text
// with the reader, reading a text as preprocessor conditionals.

#include "DiffFiles.h"
#include "DiffReader.h"
#include "RecordingSink.h"
#include "ReferenceDiff.h"
#include "SourceFile.h"
#include "TestDisplay.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

// How the lines of a test input are written to its file.
enum class ELineEnds { Lf, CrLf, NoFinalLf };

inline std::string FileBytes(const std::vector<std::string>& lines, ELineEnds ends) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        bool last = i + 1 == lines.size();
        if (ends == ELineEnds::CrLf) {
            out += "\r\n";
        } else if (!(last && ends == ELineEnds::NoFinalLf && !lines[i].empty())) {
            out += '\n';
        }
    }
    return out;
}

// Runs the engine on two lists of lines, loaded from their bytes as the files would be.
struct CEngineRun {
    int m_nResult = -1;
    std::vector<std::string> m_messages;
};

inline CEngineRun RunEngine(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            CDiffText& out, bool ignoreWhiteSpace, bool workHarder, int lineWindow,
                            ELineEnds ends = ELineEnds::Lf) {
    CRecordingSink sink;
    CEngineRun run;
    const std::string bytesA = FileBytes(a, ends);
    const std::string bytesB = FileBytes(b, ends);
    CSourceFile fa;
    CSourceFile fb;
    if (!fa.LoadBytes(bytesA.data(), bytesA.size(), "first.txt", &sink) ||
        !fb.LoadBytes(bytesB.data(), bytesB.size(), "second.txt", &sink)) {
        run.m_nResult = 0;
    } else {
        run.m_nResult =
            DiffSourceFiles(fa, fb, SDiffOptions{ignoreWhiteSpace, workHarder, lineWindow}, out);
    }
    run.m_messages = sink.m_messages;
    return run;
}

// The side record as a plain vector, whatever container the text keeps it in.
inline std::vector<std::uint8_t> Marks(const CDiffText& text) {
    return {text.m_lineMarks.begin(), text.m_lineMarks.end()};
}

// The text of the line that starts at p, without its LF.
inline std::string LineAt(const char* p) {
    std::string s;
    while (*p != '\0' && *p != '\n') {
        s += *p++;
    }
    return s;
}

struct CWalkLine {
    int m_nKind;
    std::string m_text;
    bool operator==(const CWalkLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const CWalkLine& l) {
    return os << "(" << l.m_nKind << ", \"" << l.m_text << "\")";
}

// Walks a text as the two-way parse does: classify, take the content line, advance.
// Stops with a failure when the reader does not get to the end.
inline std::vector<CWalkLine> Walk(CDiffText& text) {
    std::vector<CWalkLine> out;
    CDiffReader reader(text);
    std::size_t limit = StoreBytes(text.m_text).size() + 2;
    // A section part whose lines are all consumed leaves the reader on the next marker,
    // which is classified in turn.
    auto classify = [&reader] {
        reader.ReadSection();
        while (!reader.AtEnd() &&
               (reader.IsIfdef() || reader.IsIfndef() || reader.IsElse() || reader.IsEndif())) {
            reader.ReadSection();
        }
    };
    classify();
    while (!reader.AtEnd()) {
        if (out.size() > limit) {
            ADD_FAILURE() << "the reader does not reach the end of the text";
            break;
        }
        out.push_back({reader.m_nKind, LineAt(reader.m_pCurLine)});
        // The listings copy a line by the length the reader keeps.
        EXPECT_EQ(reader.Length(), out.back().m_text.size()) << "line " << out.size() - 1;
        reader.Advance();
        classify();
    }
    return out;
}

// The lines of one side as the reader's sections give them: A from common, deleted
// and old parts; B from common, added and new parts.
inline std::vector<std::string> Side(const std::vector<CWalkLine>& walk, bool second) {
    std::vector<std::string> out;
    for (const CWalkLine& l : walk) {
        bool common = l.m_nKind == SK_COMMON;
        bool first = l.m_nKind == SK_DELETED || l.m_nKind == SK_OLDPART;
        bool other = l.m_nKind == SK_ADDED || l.m_nKind == SK_NEWPART;
        if (common || (second ? other : first)) {
            out.push_back(l.m_text);
        }
    }
    return out;
}

// Reads a text as a preprocessor would, with __QUORLEX__ defined or not, and returns
// the selected lines. Fails the test on a directive it does not expect.
inline std::vector<std::string> Preprocess(const std::string& text, bool defined) {
    std::vector<std::string> out;
    std::vector<bool> active; // one entry per open conditional
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            ADD_FAILURE() << "the text does not end with LF";
            lf = text.size();
        }
        std::string line = text.substr(start, lf - start);
        start = lf + 1;
        if (line == "#ifdef __QUORLEX__") {
            active.push_back(defined);
        } else if (line == "#ifndef __QUORLEX__") {
            active.push_back(!defined);
        } else if (line == "#else /* __QUORLEX__ */") {
            if (active.empty()) {
                ADD_FAILURE() << "#else outside a conditional";
                continue;
            }
            active.back() = !active.back();
        } else if (line == "#endif /* not __QUORLEX__ */" || line == "#endif /* __QUORLEX__ */") {
            if (active.empty()) {
                ADD_FAILURE() << "#endif outside a conditional";
                continue;
            }
            active.pop_back();
        } else {
            bool on = true;
            for (bool b : active) {
                on = on && b;
            }
            if (on) {
                out.push_back(line);
            }
        }
    }
    EXPECT_TRUE(active.empty()) << "unclosed conditional";
    return out;
}

// A line is never split across blocks: every block's text ends with LF.
inline void ExpectWholeLines(const CTextStore& store) {
    for (int b = 0; b < store.BlockCount(); ++b) {
        if (store.BlockEnd(b) != store.BlockStart(b)) {
            EXPECT_EQ(*(store.BlockEnd(b) - 1), '\n') << "a line runs past block " << b;
        }
    }
}

} // namespace qtest
