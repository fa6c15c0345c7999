#pragma once

#include "LineCode.h"

inline bool IsChangeLine(unsigned code) {
    const unsigned kind = code & LC_KINDMASK;
    return kind == LC_CHANGEFROM || kind == LC_CHANGETO;
}

// Inlined: called for each change of a listing, and a call returns its pairing through
// memory, which the caller then stalls on reading back.
template <class CodeAt>
[[gnu::always_inline]] inline SPairing FindPartner(std::int64_t row, std::int64_t count,
                                                   CodeAt codeAt) {
    SPairing pairing;
    if (row < 0 || row >= count) {
        return pairing;
    }
    const unsigned code = codeAt(row);
    if (!IsChangeLine(code)) {
        return pairing;
    }
    const unsigned source = code & LC_SOURCEMASK;
    const unsigned kind = code & LC_KINDMASK;
    auto sameRun = [&](std::int64_t r, unsigned k) {
        if (r < 0 || r >= count) {
            return false;
        }
        const unsigned c = codeAt(r);
        return (c & LC_KINDMASK) == k && (c & LC_SOURCEMASK) == source;
    };
    std::int64_t first = row;
    while (sameRun(first - 1, kind)) {
        --first;
    }
    std::int64_t last = row;
    while (sameRun(last + 1, kind)) {
        ++last;
    }
    pairing.m_lRunFirst = first;
    pairing.m_lRunLast = last;
    pairing.m_bOld = kind == LC_CHANGEFROM;
    if (pairing.m_bOld) {
        // The new lines follow directly.
        std::int64_t otherLast = last;
        while (sameRun(otherLast + 1, LC_CHANGETO)) {
            ++otherLast;
        }
        pairing.m_lOtherFirst = last + 1;
        pairing.m_lOtherLast = otherLast;
    } else {
        std::int64_t otherFirst = first;
        while (sameRun(otherFirst - 1, LC_CHANGEFROM)) {
            --otherFirst;
        }
        pairing.m_lOtherFirst = otherFirst;
        pairing.m_lOtherLast = first - 1;
    }
    const std::int64_t partner = pairing.m_lOtherFirst + (row - first);
    if (partner <= pairing.m_lOtherLast) {
        pairing.m_lPartner = partner;
    }
    return pairing;
}

inline bool PartnerInPairing(const SPairing& pairing, std::int64_t row, std::int64_t& partner,
                             bool& old) {
    if (pairing.m_lRunFirst < 0) {
        return false;
    }
    if (row >= pairing.m_lRunFirst && row <= pairing.m_lRunLast) {
        partner = pairing.m_lOtherFirst + (row - pairing.m_lRunFirst);
        partner = partner <= pairing.m_lOtherLast ? partner : -1;
        old = pairing.m_bOld;
        return true;
    }
    if (row >= pairing.m_lOtherFirst && row <= pairing.m_lOtherLast) {
        partner = pairing.m_lRunFirst + (row - pairing.m_lOtherFirst);
        partner = partner <= pairing.m_lRunLast ? partner : -1;
        old = !pairing.m_bOld;
        return true;
    }
    return false;
}

template <class CodeAt, class TextAt>
const std::vector<SCharRange>* CChangeMarks::Find(std::int64_t row, std::int64_t count,
                                                  CodeAt codeAt, TextAt textAt) {
    std::int64_t partner = -1;
    bool old = false;
    if (!PartnerInPairing(m_pairing, row, partner, old)) {
        Reset();
        m_pairing = FindPartner(row, count, codeAt);
        if (!PartnerInPairing(m_pairing, row, partner, old)) {
            return nullptr;
        }
    }
    if (partner < 0) {
        return nullptr;
    }
    const std::int64_t oldFirst =
        m_pairing.m_bOld ? m_pairing.m_lRunFirst : m_pairing.m_lOtherFirst;
    const std::int64_t newFirst =
        m_pairing.m_bOld ? m_pairing.m_lOtherFirst : m_pairing.m_lRunFirst;
    if (old) {
        m_changed.Compare(textAt(row), textAt(partner));
        // Kept in order from the change's first pair only, so that pair i is kept i-th.
        const std::vector<SCharRange>& ranges = m_changed.NewRanges();
        if (static_cast<std::size_t>(row - oldFirst) == m_keptEnds.size() &&
            m_kept.size() + ranges.size() <= kMostKeptRanges) {
            m_kept.insert(m_kept.end(), ranges.begin(), ranges.end());
            m_keptEnds.push_back(static_cast<std::uint32_t>(m_kept.size()));
        }
        return &m_changed.OldRanges();
    }
    const auto pair = static_cast<std::size_t>(row - newFirst);
    if (pair < m_keptEnds.size()) {
        const std::uint32_t begin = pair == 0 ? 0 : m_keptEnds[pair - 1];
        m_marks.assign(m_kept.begin() + begin, m_kept.begin() + m_keptEnds[pair]);
        return &m_marks;
    }
    m_changed.Compare(textAt(partner), textAt(row));
    return &m_changed.NewRanges();
}

template <class CodeAt, class TextAt>
void CListingMarks::CollectBatch(SPairing pairing, std::int64_t first, SPairText firstPair,
                                 std::int64_t count, CodeAt codeAt, TextAt textAt) {
    m_batch.clear();
    m_batch.push_back(firstPair);
    // A pair costs a little however short its lines are.
    std::size_t bytes = firstPair.m_old.size() + firstPair.m_new.size() + 32;
    ++first;
    for (;;) {
        const bool runIsOld = pairing.m_bOld;
        const std::int64_t oldFirst = runIsOld ? pairing.m_lRunFirst : pairing.m_lOtherFirst;
        const std::int64_t oldLast = runIsOld ? pairing.m_lRunLast : pairing.m_lOtherLast;
        const std::int64_t newFirst = runIsOld ? pairing.m_lOtherFirst : pairing.m_lRunFirst;
        const std::int64_t newLast = runIsOld ? pairing.m_lOtherLast : pairing.m_lRunLast;
        const std::int64_t pairs = std::min(oldLast - oldFirst, newLast - newFirst) + 1;
        for (std::int64_t p = first; p < pairs && bytes < m_nBatchBytes; ++p) {
            const SPairText text{oldFirst + p, newFirst + p, textAt(oldFirst + p),
                                 textAt(newFirst + p)};
            if (!IsShortPair(text.m_old, text.m_new)) {
                bytes += text.m_old.size() + text.m_new.size() + 32;
                m_batch.push_back(text);
            }
        }
        // On to the next change that has pairs.
        std::int64_t next = std::max(pairing.m_lRunLast, pairing.m_lOtherLast) + 1;
        while (next < count && !IsChangeLine(codeAt(next)) && bytes < m_nBatchBytes) {
            ++next;
        }
        if (next >= count || bytes >= m_nBatchBytes) {
            return;
        }
        pairing = FindPartner(next, count, codeAt);
        first = 0;
    }
}

template <class CodeAt, class TextAt>
std::span<const SCharRange> CListingMarks::Find(std::int64_t row, std::int64_t count,
                                                CodeAt codeAt, TextAt textAt) {
    std::int64_t partner = -1;
    bool old = false;
    if (!PartnerInPairing(m_pairing, row, partner, old)) {
        m_pairing = FindPartner(row, count, codeAt);
        m_shortNew.Clear();
        if (!PartnerInPairing(m_pairing, row, partner, old)) {
            return {};
        }
    }
    if (partner < 0) {
        return {};
    }
    // A row of a batch, or a new row kept, is found without reading its text again: a
    // line may be long.
    SRangeRun& run = old ? m_batchOld : m_keptNew;
    std::ptrdiff_t index = run.IndexOf(row);
    if (index >= 0) {
        return run.Pair(static_cast<std::size_t>(index));
    }
    if (!old) {
        const std::ptrdiff_t kept = m_shortNew.IndexOf(row);
        if (kept >= 0) {
            return m_shortNew.Pair(static_cast<std::size_t>(kept));
        }
    }
    const std::string_view text = textAt(row);
    const std::string_view partnerText = textAt(partner);
    if (IsShortPair(text, partnerText)) {
        if (old) {
            m_shortSearch.Compare(text, partnerText);
            const std::vector<SCharRange>& ranges = m_shortSearch.NewRanges();
            if ((m_shortNew.m_rows.empty() || m_shortNew.m_rows.back() < partner) &&
                m_shortNew.m_ranges.size() + m_shortNew.m_ends.size() < m_nMostKept) {
                m_shortNew.m_ranges.insert(m_shortNew.m_ranges.end(), ranges.begin(), ranges.end());
                m_shortNew.m_ends.push_back(static_cast<std::uint32_t>(m_shortNew.m_ranges.size()));
                m_shortNew.m_rows.push_back(partner);
            }
            return m_shortSearch.OldRanges();
        }
        m_shortSearch.Compare(partnerText, text);
        return m_shortSearch.NewRanges();
    }
    const std::int64_t runFirst =
        old == m_pairing.m_bOld ? m_pairing.m_lRunFirst : m_pairing.m_lOtherFirst;
    CollectBatch(m_pairing, row - runFirst, old ? SPairText{row, partner, text, partnerText}
                                                : SPairText{partner, row, partnerText, text},
                 count, codeAt, textAt);
    CompareBatch(row);
    index = run.IndexOf(row);
    return run.Pair(static_cast<std::size_t>(index));
}
