// The rows of a listing of equal texts, put together a stretch at a time: against rows
// made line by line, on texts whose lines end at, before and after the stretches' bounds,
// with one thread and several.

#include "SameRows.h"
#include "TaskGroup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t S = CSameRows::kStretch;

// A text as the rows read it: its bytes and the 64 zeros that may be read past them.
struct SText {
    explicit SText(std::string bytes) : m_bytes(std::move(bytes)) { m_bytes.append(64, '\0'); }
    const char* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size() - 64; }
    std::string m_bytes;
};

// The rows made one line at a time: every line, its LF or the text's end taken off,
// between head and end.
std::string RowsOf(const std::string& text, const std::string& head, const std::string& end) {
    std::string rows;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) {
            lf = text.size();
        }
        rows += head + text.substr(at, lf - at) + end;
        at = lf + 1;
    }
    return rows;
}

std::string Rows(const SText& text, const std::string& head, const std::string& end,
                 CTaskGroup& group) {
    CSameRows rows(text.Data(), text.Size(), {text.Data()});
    std::string out;
    EXPECT_TRUE(rows.Check(group));
    EXPECT_TRUE(rows.Write(head, end, group, [&](const std::vector<std::string_view>& pieces) {
        for (std::string_view piece : pieces) {
            out += piece;
        }
    }));
    return out;
}

// Lines of random lengths up to most, each of letters.
std::string RandomLines(std::mt19937& rng, std::size_t size, std::size_t most) {
    std::string text;
    while (text.size() < size) {
        text.append(rng() % (most + 1), static_cast<char>('a' + rng() % 26));
        text += '\n';
    }
    return text;
}

TEST(SameRows, RowsAreThoseMadeLineByLine) {
    std::mt19937 rng(7);
    struct SCase {
        const char* m_name;
        std::string m_text;
    };
    std::vector<SCase> cases = {
        {"one byte", "x"},
        {"one LF", "\n"},
        {"LFs only, past a stretch", std::string(S + 100, '\n')},
        {"no last LF", "a\nbb\nccc"},
        {"a line longer than a stretch, alone", std::string(3 * S + 5, 'L')},
        {"a long line between short ones",
         "short\n" + std::string(2 * S + 17, 'L') + "\nend\n" + std::string(CSameRows::kDirect, 'M')},
        {"lines just below the direct length",
         std::string(CSameRows::kDirect - 1, 'a') + "\n" + std::string(CSameRows::kDirect, 'b') + "\n"},
        {"random short lines", RandomLines(rng, 3 * S + 11, 80)},
        {"random long lines", RandomLines(rng, 4 * S, 3 * CSameRows::kDirect)},
    };
    // An LF on each side of every stretch bound, and on it.
    for (std::size_t place : {S - 2, S - 1, S, S + 1}) {
        std::string text(2 * S + 3, 'x');
        text[place] = '\n';
        text[S + place] = '\n';
        cases.push_back({"an LF by a stretch's bound", text});
    }
    for (int threads : {1, 3}) {
        CTaskGroup group(threads);
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.m_name) + ", threads " + std::to_string(threads));
            const SText text(c.m_text);
            for (const auto& [head, end] : std::vector<std::pair<std::string, std::string>>{
                     {"  | ", "\n"}, {"", "\n"}, {std::string(41, 'h'), "\x1b[0m\n"}, {std::string(64, 'H'), std::string(16, 'E')}}) {
                EXPECT_TRUE(Rows(text, head, end, group) == RowsOf(c.m_text, head, end));
            }
        }
    }
}

// The check holds only for texts of the same bytes, none of them CR, NUL or Ctrl-Z: a
// difference or such a byte anywhere, in any stretch, fails it.
TEST(SameRows, CheckFailsOnAnyDifferenceOrFoldedByte) {
    std::mt19937 rng(11);
    const std::string base = RandomLines(rng, 3 * S + 100, 60);
    const std::size_t size = base.size();
    CTaskGroup group(3);
    for (std::size_t place : {std::size_t{0}, S - 1, S, S + S / 2, 2 * S + 63, size - 64,
                              size - 2, size - 1}) {
        SCOPED_TRACE(place);
        std::string other = base;
        other[place] = other[place] == 'q' ? 'r' : 'q';
        const SText a(base);
        const SText b(other);
        EXPECT_FALSE(CSameRows(a.Data(), size, {b.Data()}).Check(group)) << "a difference";
        // The third of three texts differs.
        EXPECT_FALSE(CSameRows(a.Data(), size, {a.Data(), b.Data()}).Check(group));
        EXPECT_TRUE(CSameRows(a.Data(), size, {a.Data()}).Check(group));
        for (char folded : {'\r', '\0', '\x1a'}) {
            std::string special = base;
            special[place] = folded;
            const SText s(special);
            EXPECT_FALSE(CSameRows(s.Data(), size, {s.Data()}).Check(group))
                << "byte " << int(folded);
        }
    }
}

} // namespace
