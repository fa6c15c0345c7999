#pragma once

#include "LineCode.h"

inline bool IsChangeLine(unsigned code) {
    const unsigned kind = code & LC_KINDMASK;
    return kind == LC_CHANGEFROM || kind == LC_CHANGETO;
}

template <class CodeAt>
SPairing FindPartner(std::int64_t row, std::int64_t count, CodeAt codeAt) {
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
