#include "Listing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

// Shared by every listing, so that a revision number is never seen twice in a process:
// a reader that keeps one number from a listing cannot mistake another listing's state,
// or a rebuilt one, for the state it remembers.
std::atomic<std::uint64_t> g_nextRevision{1};

std::uint64_t NewRevision() {
    return g_nextRevision.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

CListing::CListing() : m_nRevision(NewRevision()), m_nState(m_nRevision) {}

std::uint64_t CListing::NewRevisionNumber() {
    return NewRevision();
}

std::uint64_t CListing::NextState() {
    return NewRevision();
}

void CListing::Changed() {
    m_bAppended = false;
    m_nRevision = NewRevision();
}

std::string_view CListing::Text(int line) const {
    // The walk starts past the code byte, because a code may be LF.
    const char* text = CodedLine(line) + 1;
    return {text, LineLength(text)};
}

int CListing::RowCount(bool showExclusions) const {
    return showExclusions ? LineCount() : m_nShown;
}

int CListing::LineOfRow(int row, bool showExclusions) const {
    if (row < 0 || row >= RowCount(showExclusions)) {
        return -1;
    }
    return RowsAreLines(showExclusions) ? row : LineOfShown(row);
}

int CListing::RowOfLine(int line, bool showExclusions) const {
    if (line <= 0) {
        return 0;
    }
    if (line >= LineCount()) {
        return RowCount(showExclusions);
    }
    return RowsAreLines(showExclusions) ? line : ShownBefore(line);
}

int CListing::LineStartingRow(int row, bool showExclusions) const {
    if (row <= 0) {
        return 0;
    }
    const int before = LineOfRow(row - 1, showExclusions);
    return before < 0 ? LineCount() : before + 1;
}

std::size_t CListing::LongestLine() const {
    if (!m_bLongestValid) {
        m_nLongest = 0;
        for (int n = 0; n < LineCount(); ++n) {
            m_nLongest = std::max(m_nLongest, Text(n).size());
        }
        m_bLongestValid = true;
    }
    return m_nLongest;
}

int CListing::BlockTotal() const {
    int total = m_store.BlockCount();
    for (const std::unique_ptr<CTextStore>& store : m_moreStores) {
        total += store->BlockCount();
    }
    return total;
}

const CTextStore& CListing::StoreOfBlock(int& b) const {
    if (b < m_store.BlockCount() || m_moreStores.empty()) {
        return m_store;
    }
    b -= m_store.BlockCount();
    for (const std::unique_ptr<CTextStore>& store : m_moreStores) {
        if (b < store->BlockCount() || store == m_moreStores.back()) {
            return *store;
        }
        b -= store->BlockCount();
    }
    return m_store; // not reached: the loop ends at the last store
}

char* CListing::BlockStartAt(int b) const {
    const CTextStore& store = StoreOfBlock(b);
    return store.BlockStart(b);
}

char* CListing::BlockEndAt(int b) const {
    const CTextStore& store = StoreOfBlock(b);
    return store.BlockEnd(b);
}

void CListing::AppendListing(CListing& other) {
    if (m_bIndexed) {
        other.BuildIndex();
        m_lines.insert(m_lines.end(), other.m_lines.begin(), other.m_lines.end());
    }
    // Without an index, the index goes on into the new store's blocks when it is next
    // extended: they follow this listing's in the numbering of blocks.
    auto store = std::make_unique<CTextStore>();
    store->Swap(other.m_store);
    m_moreStores.push_back(std::move(store));
    for (std::unique_ptr<CTextStore>& more : other.m_moreStores) {
        m_moreStores.push_back(std::move(more));
    }
    other.m_moreStores.clear();
    m_nLines += other.m_nLines;
    m_nShown += other.m_nShown;
    if (m_bLongestValid && other.m_bLongestValid) {
        m_nLongest = std::max(m_nLongest, other.m_nLongest);
    } else {
        m_bLongestValid = false;
    }
    m_bShownTreeValid = false;
    m_bAppended = true;
    other.Clear();
}

void CListing::Clear() {
    m_store.Clear();
    m_moreStores.clear();
    m_lines.clear();
    // A listing of millions of lines leaves no index of that size behind it.
    m_lines.shrink_to_fit();
    m_bIndexed = false; // made as far as lines are read by their number
    m_nIndexBlock = 0;
    m_pIndexNext = nullptr;
    m_nLines = 0;
    m_shownTree.clear();
    m_shownTree.shrink_to_fit();
    m_bShownTreeValid = false;
    m_nShown = 0;
    m_nLongest = 0;
    m_bLongestValid = true;
    m_history.clear();
    m_history.shrink_to_fit();
    m_nDone = 0;
    Changed();
    m_nState = m_nRevision;
}

void CListing::TakeOver(CListing& built) {
    m_store.Swap(built.m_store);
    m_moreStores.swap(built.m_moreStores);
    m_lines.swap(built.m_lines);
    std::swap(m_bIndexed, built.m_bIndexed);
    std::swap(m_nIndexBlock, built.m_nIndexBlock);
    std::swap(m_pIndexNext, built.m_pIndexNext);
    std::swap(m_nLines, built.m_nLines);
    std::swap(m_nShown, built.m_nShown);
    m_history.swap(built.m_history);
    std::swap(m_nDone, built.m_nDone);
    m_shownTree.swap(built.m_shownTree);
    std::swap(m_bShownTreeValid, built.m_bShownTreeValid);
    std::swap(m_nLongest, built.m_nLongest);
    std::swap(m_bLongestValid, built.m_bLongestValid);
    // A fresh build names its content by its revision, as after Clear and Append.
    for (CListing* listing : {this, &built}) {
        listing->Changed();
        listing->m_nState = listing->m_nRevision;
    }
}

void CListing::BuildIndex() const {
    if (!m_bIndexed) {
        IndexThrough(m_nLines - 1);
    }
}

void CListing::IndexThrough(int line) const {
    const std::size_t lines = static_cast<std::size_t>(m_nLines);
    if (m_lines.capacity() < lines) {
        m_lines.reserve(lines);
    }
    // A little past the line, so that a reader walking down one line at a time does not
    // come back here for every line.
    const std::size_t want = std::min(
        lines, std::max(static_cast<std::size_t>(std::max(line, 0)) + 1, m_lines.size() + 1024));
    const int blocks = BlockTotal();
    while (m_lines.size() < want && m_nIndexBlock < blocks) {
        char* p = m_pIndexNext ? m_pIndexNext : BlockStartAt(m_nIndexBlock);
        const char* end = BlockEndAt(m_nIndexBlock);
        while (p < end && m_lines.size() < want) {
            m_lines.push_back(p);
            // Past the code, which may be LF, then past the text and its LF.
            p += 1;
            p += LineLength(p) + 1;
        }
        if (p < end || m_nIndexBlock + 1 == blocks) {
            // Lines appended later may follow in this same block.
            m_pIndexNext = p;
            break;
        }
        ++m_nIndexBlock;
        m_pIndexNext = nullptr;
    }
    if (m_lines.size() == lines) {
        m_bIndexed = true;
    }
}

void CListing::BuildShownIndex() const {
    if (!m_bIndexed) {
        BuildIndex();
    }
    const std::size_t n = m_lines.size();
    m_shownTree.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        m_shownTree[i] += (static_cast<unsigned char>(*m_lines[i - 1]) & LC_EXCLUDED) ? 0 : 1;
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n) {
            m_shownTree[parent] += m_shownTree[i];
        }
    }
    m_bShownTreeValid = true;
}

void CListing::MarkShown(int line, int delta) {
    m_nShown += delta;
    if (!m_bShownTreeValid) {
        return;
    }
    const auto n = static_cast<std::size_t>(m_nLines);
    for (std::size_t i = Index(line) + 1; i <= n; i += i & (~i + 1)) {
        m_shownTree[i] += delta;
    }
}

int CListing::ShownBefore(int line) const {
    if (!m_bShownTreeValid) {
        BuildShownIndex();
    }
    int sum = 0;
    for (std::size_t i = Index(line); i > 0; i -= i & (~i + 1)) {
        sum += m_shownTree[i];
    }
    return sum;
}

int CListing::LineOfShown(int row) const {
    if (!m_bShownTreeValid) {
        BuildShownIndex();
    }
    const auto n = static_cast<std::size_t>(m_nLines);
    std::size_t step = 1;
    while (step * 2 <= n) {
        step *= 2;
    }
    // Descends to the last position whose prefix holds at most row shown lines; the
    // line after it is the shown line of that row.
    std::size_t pos = 0;
    int left = row + 1;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && m_shownTree[pos + step] < left) {
            pos += step;
            left -= m_shownTree[pos];
        }
    }
    return static_cast<int>(pos);
}
