#include "Listing.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The row operations: the one place where a built listing changes, and so the one place
// that keeps the history for Undo and Redo. Each costs time in proportion to the rows it
// touches (plus O(log n) a row to find them), never a walk from line 0; a splice of lines
// also moves the pointers of the lines behind it, one memmove.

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

void CListing::ToggleExclusion(int first, int last, bool showExclusions,
                               const SListingPlace& place) {
    first = std::max(first, 0);
    last = std::min(last, RowCount(showExclusions) - 1);
    if (first > last) {
        return;
    }
    // Both ends are found before anything turns over, since a toggle with "show
    // exclusions" off takes the line out of the row numbering.
    const int from = LineOfRow(first, showExclusions);
    const int to = LineOfRow(last, showExclusions);
    SUndoStep step;
    step.m_bKeepsSelection = showExclusions;
    for (int line = from; line <= to; ++line) {
        const bool shown = Shown(line);
        if (!showExclusions && !shown) {
            continue; // a hidden line among the rows is no row
        }
        *LinePointer(line) ^= static_cast<char>(LC_EXCLUDED);
        MarkShown(line, shown ? -1 : 1);
        step.m_toggled.push_back(line);
    }
    Record(std::move(step), place);
}

void CListing::ReplaceRows(int first, int last, std::string_view text, bool showExclusions,
                           const SListingPlace& place) {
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
        at = end;
        if (at < text.size() && text[at] == '\r') {
            ++at;
        }
        if (at < text.size() && text[at] == '\n') {
            ++at;
        }
    }

    SUndoStep step;
    step.m_bReplace = true;
    step.m_nAt = from;
    step.m_removed = Splice(from, to - from, edited);
    step.m_inserted = std::move(edited);
    Record(std::move(step), place);
}

std::vector<char*> CListing::Splice(int at, int count, const std::vector<char*>& incoming) {
    const auto begin = m_lines.begin() + at;
    std::vector<char*> removed(begin, begin + count);
    int removedShown = 0;
    for (const char* coded : removed) {
        removedShown += (static_cast<unsigned char>(*coded) & LC_EXCLUDED) ? 0 : 1;
        if (m_bLongestValid && LineLength(coded + 1) == m_nLongest) {
            m_bLongestValid = false; // the longest may have gone; found again when asked
        }
    }
    int incomingShown = 0;
    for (const char* coded : incoming) {
        incomingShown += (static_cast<unsigned char>(*coded) & LC_EXCLUDED) ? 0 : 1;
        m_nLongest = std::max(m_nLongest, LineLength(coded + 1));
    }
    // One move of the lines behind the range, whichever is longer.
    if (incoming.size() >= removed.size()) {
        std::copy(incoming.begin(), incoming.begin() + count, begin);
        m_lines.insert(begin + count, incoming.begin() + count, incoming.end());
    } else {
        std::copy(incoming.begin(), incoming.end(), begin);
        m_lines.erase(begin + static_cast<std::ptrdiff_t>(incoming.size()), begin + count);
    }
    m_nShown += incomingShown - removedShown;
    m_nLines = static_cast<int>(m_lines.size());
    m_bShownTreeValid = false;
    return removed;
}

void CListing::Record(SUndoStep step, const SListingPlace& place) {
    step.m_place = place;
    Refresh();
    step.m_nStateBefore = m_nState;
    m_nState = NextState();
    step.m_nStateAfter = m_nState;
    // A change after an undo makes the undone steps unreachable.
    m_history.resize(m_nDone);
    m_history.push_back(std::move(step));
    m_nDone = m_history.size();
    Changed();
}

void CListing::Apply(SUndoStep& step, bool undo) {
    if (step.m_bReplace) {
        const std::vector<char*>& incoming = undo ? step.m_removed : step.m_inserted;
        const std::vector<char*>& present = undo ? step.m_inserted : step.m_removed;
        Splice(step.m_nAt, static_cast<int>(present.size()), incoming);
    } else {
        for (const int line : step.m_toggled) {
            char* coded = LinePointer(line);
            *coded ^= static_cast<char>(LC_EXCLUDED);
            MarkShown(line, (static_cast<unsigned char>(*coded) & LC_EXCLUDED) ? -1 : 1);
        }
    }
    m_nState = undo ? step.m_nStateBefore : step.m_nStateAfter;
    Changed();
}

bool CListing::Undo(SListingPlace& place) {
    Refresh();
    if (m_nDone == 0) {
        return false;
    }
    SUndoStep& step = m_history[--m_nDone];
    Apply(step, true);
    place = step.m_place;
    return true;
}

bool CListing::Redo(SListingPlace& place, bool& keepsSelection) {
    Refresh();
    if (m_nDone == m_history.size()) {
        return false;
    }
    SUndoStep& step = m_history[m_nDone++];
    Apply(step, false);
    place = step.m_place;
    keepsSelection = step.m_bKeepsSelection;
    return true;
}

