#include "Listing.h"

#include <algorithm>
#include <climits>

// The row operations: the one place where a built listing changes. Each costs time in
// proportion to the rows it touches (plus O(log n) a row to find them), never a walk
// from line 0.

namespace {

constexpr unsigned kRunBits = LC_KINDMASK | LC_SOURCEMASK | LC_CONFLICT;

} // namespace

bool CListing::FindRun(int row, bool showExclusions, int& first, int& last) const {
    first = -1;
    last = -1;
    const int rows = RowCount(showExclusions);
    if (row < 0 || row >= rows) {
        return false;
    }
    const auto bits = [&](int r) { return Row(r, showExclusions).m_nCode & kRunBits; };
    const unsigned run = bits(row);
    first = row;
    while (first > 0 && bits(first - 1) == run) {
        --first;
    }
    last = row;
    while (last + 1 < rows && bits(last + 1) == run) {
        ++last;
    }
    return true;
}

std::string CListing::RowsText(int first, int last, bool showExclusions) const {
    std::string text;
    first = std::max(first, 0);
    last = std::min(last, RowCount(showExclusions) - 1);
    if (first > last) {
        return text;
    }
    const int to = LineOfRow(last, showExclusions);
    for (int line = LineOfRow(first, showExclusions); line <= to; ++line) {
        if (showExclusions || Shown(line)) {
            text += Text(line);
            text += "\r\n";
        }
    }
    return text;
}

void CListing::ToggleExclusion(int first, int last, bool showExclusions) {
    first = std::max(first, 0);
    last = std::min(last, RowCount(showExclusions) - 1);
    if (first > last) {
        return;
    }
    // Both ends are found before anything turns over, since a toggle with "show
    // exclusions" off takes the line out of the row numbering.
    const int from = LineOfRow(first, showExclusions);
    const int to = LineOfRow(last, showExclusions);
    for (int line = from; line <= to; ++line) {
        const bool shown = Shown(line);
        if (!showExclusions && !shown) {
            continue; // a hidden line among the rows is no row
        }
        *LinePointer(line) ^= static_cast<char>(LC_EXCLUDED);
        MarkShown(line, shown ? -1 : 1);
    }
    Changed();
}

void CListing::ReplaceRows(int first, int last, std::string_view text, bool showExclusions) {
    // The index first: once edited lines go to the end of the store, only the index
    // knows the listing's order.
    if (!m_bIndexed) {
        BuildIndex();
    }
    const int from = LineStartingRow(first, showExclusions);
    const int to = std::max(
        from, last == INT_MAX ? LineCount() : LineStartingRow(last + 1, showExclusions));

    std::vector<char*> edited;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        line.clear();
        for (std::size_t n = at; n < end; ++n) {
            if (text[n] != '\0') { // a line cannot keep a NUL
                line += text[n];
            }
        }
        edited.push_back(AppendText(LC_EDITED, line.data(), line.size()));
        if (m_bLongestValid && line.size() > m_nLongest) {
            m_nLongest = line.size();
        }
        at = end;
        if (at < text.size() && text[at] == '\r') {
            ++at;
        }
        if (at < text.size() && text[at] == '\n') {
            ++at;
        }
    }

    int removedShown = 0;
    for (int n = from; n < to; ++n) {
        removedShown += Shown(n) ? 1 : 0;
        if (m_bLongestValid && Text(n).size() == m_nLongest) {
            m_bLongestValid = false; // the longest may have gone; found again when asked
        }
    }
    const auto begin = m_lines.begin();
    m_lines.erase(begin + from, begin + to);
    m_lines.insert(m_lines.begin() + from, edited.begin(), edited.end());
    m_nShown += static_cast<int>(edited.size()) - removedShown;
    m_nLines = static_cast<int>(m_lines.size());
    m_bShownTreeValid = false;
    Changed();
}
