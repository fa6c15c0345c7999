/*
 * Compares two lists of lines by growing chains of matches, then renders the longest chain it
 * built as one text with preprocessor markers around the lines that differ. Second-list lines are
 * taken in order, and each equal first-list line is looked up in a table of ranges that tells
 * which chain it can extend. The range table, the table of chain ends and the highest range in use
 * must stay in step throughout. Walking back along the final chain yields a script from end to
 * start, which the writer reads backwards.
 */
#include "ReferenceDiff.h"

#include "DiffText.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace qref {

namespace {

// One match, linked back to the match before it in its chain. m_nGap sums the unmatched lines of
// both lists between the chain's matches: (2, 3) followed by (5, 4) adds 2 + 0.
struct CMatchNode {
    int m_nI;
    int m_nJ;
    int m_nGap;
    int m_nLength;
    CMatchNode* m_pPred;
};

// Both ends are inclusive, and {-1, -1} marks a range that holds no line.
struct CRange {
    int lo;
    int hi;
};

const char kIfdef[] = "#ifdef __QUORLEX__\n";
const char kIfndef[] = "#ifndef __QUORLEX__\n";
const char kElse[] = "#else /* __QUORLEX__ */\n";
// Closes every kind of block, including those opened with #ifdef.
const char kEndifNot[] = "#endif /* not __QUORLEX__ */\n";

} // namespace

// Only blanks and tabs at the two ends are dropped, those inside stay; a line of nothing else
// gives the empty key and so equals an empty line.
std::string TrimKey(const std::string& line) {
    std::size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) {
        ++b;
    }
    std::string key = line.substr(b);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
        key.pop_back();
    }
    return key;
}

// The script in the result points into a and b, so both must outlive it unchanged.
CReferenceResult ReferenceDiff(const std::vector<std::string>& a, const std::vector<std::string>& b,
                               bool ignoreWhiteSpace, bool workHarder, int lineWindow) {
    const int nA = static_cast<int>(a.size());
    const int nB = static_cast<int>(b.size());
    auto key = [&](const std::string& line) { return ignoreWhiteSpace ? TrimKey(line) : line; };

    // Line map: key -> first-file line numbers, added in ascending order.
    std::map<std::string, std::vector<int>> lineMap;
    for (int i = 0; i < nA; ++i) {
        lineMap[key(a[static_cast<std::size_t>(i)])].push_back(i);
    }

    // Match lists: the occurrence list of each second-file line's key, or null.
    std::vector<const std::vector<int>*> M(static_cast<std::size_t>(nB) + 1, nullptr);
    for (int j = 0; j < nB; ++j) {
        auto it = lineMap.find(key(b[static_cast<std::size_t>(j)]));
        if (it != lineMap.end()) {
            M[static_cast<std::size_t>(j)] = &it->second;
        }
    }

    // Ranges, chain ends, nodes.
    std::vector<CRange> R(static_cast<std::size_t>(nA) + 1, CRange{-1, -1});
    // A line i in range t, above its lo, can extend a chain of t matches that ends at lo. Range 0
    // stands for the empty chain and at first covers the whole list.
    R[0] = CRange{0, nA - 1};
    // Slot i holds the newest chain ending at line i. Slots are not cleared when ranges move, so
    // one may hold a chain shorter than the number of the range it now lies in.
    std::vector<CMatchNode*> C(static_cast<std::size_t>(nA) + 1, nullptr);
    // Owns the nodes on their own allocations, so the raw links between them survive growth of
    // this vector.
    std::vector<std::unique_ptr<CMatchNode>> nodes;
    auto newNode = [&](int i, int j, CMatchNode* pred) {
        auto node = std::make_unique<CMatchNode>();
        node->m_nI = i;
        node->m_nJ = j;
        node->m_pPred = pred;
        if (pred) {
            node->m_nLength = pred->m_nLength + 1;
            node->m_nGap = pred->m_nGap + (i - pred->m_nI - 1) + (j - pred->m_nJ - 1);
        } else {
            node->m_nLength = 1;
            node->m_nGap = 0;
        }
        nodes.push_back(std::move(node));
        return nodes.back().get();
    };
    auto r = [&](int t) -> CRange& { return R.at(static_cast<std::size_t>(t)); };
    auto c = [&](int i) -> CMatchNode*& { return C.at(static_cast<std::size_t>(i)); };

    int k = 0;
    // The bound in 64 bits, so that windows near the ends of int neither wrap nor trap.
    const long long D = std::llabs(static_cast<long long>(nA) - nB) + lineWindow;

    for (int j = 0; j < nB; ++j) {
        const std::vector<int>* list = M[static_cast<std::size_t>(j)];
        if (!list) {
            continue;
        }
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            const int i = *it;
            // 1. The pairing bound.
            if (std::llabs(static_cast<long long>(i) - j) > D) {
                // Goes on rather than stopping, since the smaller i still to come may be within
                // the bound.
                continue;
            }
            // 2. Binary search of ranges 0..k for the one holding i.
            int low = 0;
            int high = k;
            int t = -1;
            while (low <= high) {
                int mid = (low + high) / 2;
                if (i < r(mid).lo) {
                    high = mid - 1;
                } else if (r(mid).hi < i) {
                    // An emptied range 0 also leads here for every i, so the search needs no
                    // special case for it.
                    low = mid + 1;
                } else {
                    t = mid;
                    break;
                }
            }
            if (t < 0) {
                throw std::logic_error("reference: no range holds a first-file line");
            }
            if (i > 0 && r(t).lo < i) {
                // 3. A longer chain ends at i.
                CMatchNode* P;
                if (!workHarder) {
                    P = c(r(t).lo);
                } else {
                    int cc = r(t).lo;
                    for (int x = r(t).lo + 1; x <= i - 1; ++x) {
                        // A null C[cc] counts as never matched, so nothing replaces it.
                        // It arises only in range 0, where every chain end is null.
                        if (c(x) && c(cc) && c(x)->m_nLength == c(cc)->m_nLength &&
                            c(x)->m_nGap >= c(cc)->m_nGap) {
                            // Among chains of equal length the largest gap wins, and the later
                            // line on a tie: gaps 4, 6, 6 select the third.
                            cc = x;
                        }
                    }
                    P = c(cc);
                }
                c(i) = newNode(i, j, P);
                // With range 0 at {0, 9} and i = 4, range 1 becomes {4, 9} and range 0 shrinks to
                // {0, 3}. The old hi of range t has to be passed on before it is cut below.
                r(t + 1).lo = i;
                if (r(t).hi > r(t + 1).hi) {
                    r(t + 1).hi = r(t).hi;
                }
                if (t + 1 > k) {
                    k = t + 1;
                }
                r(t).hi = i - 1;
            } else if (i > 0 && r(t).lo == i) {
                // 4. Line i already starts range t.
                if (workHarder && c(i)) {
                    // Same predecessor and length, but a later j and thus a new gap. Chains
                    // already built on the old node keep it, because nodes are replaced and not
                    // altered.
                    c(i) = newNode(i, j, c(i)->m_pPred);
                }
            } else if (i == 0) {
                // 5. Line 0 is matched at most once.
                if (t == 0) {
                    c(0) = newNode(0, j, nullptr);
                    r(1).lo = 0;
                    if (r(0).hi > r(1).hi) {
                        r(1).hi = r(0).hi;
                    }
                    r(0) = CRange{-1, -1};
                    if (1 > k) {
                        k = 1;
                    }
                }
            }
        }
    }

    // Edit script, from the end of both files to their start.
    CReferenceResult result;
    result.m_nCommon = k;
    std::vector<CScriptEntry>& script = result.m_script;
    int bb = nB - 1;
    int aa = nA - 1;
    // The start of the highest range is where a chain of k matches ends.
    CMatchNode* node = k > 0 ? c(r(k).lo) : nullptr;
    while (node) {
        // Added lines go in before deleted ones, so that read backwards each gap shows its
        // deletions first, as the writer expects.
        while (bb >= node->m_nJ + 1) {
            script.push_back({'a', &b[static_cast<std::size_t>(bb)]});
            --bb;
        }
        while (aa >= node->m_nI + 1) {
            script.push_back({'d', &a[static_cast<std::size_t>(aa)]});
            --aa;
        }
        script.push_back({'n', &a[static_cast<std::size_t>(node->m_nI)]});
        aa = node->m_nI - 1;
        bb = node->m_nJ - 1;
        node = node->m_pPred;
    }
    for (; bb >= 0; --bb) {
        script.push_back({'a', &b[static_cast<std::size_t>(bb)]});
    }
    for (; aa >= 0; --aa) {
        script.push_back({'d', &a[static_cast<std::size_t>(aa)]});
    }

    // Writer: the script from its last entry down to its first gives file order.
    std::string& text = result.m_text;
    std::vector<std::uint8_t>& marks = result.m_marks;
    auto marker = [&](const char* m, std::uint8_t kind) {
        text += m;
        marks.push_back(kind);
    };
    auto line = [&](const std::string* s) {
        text += *s;
        text += '\n';
        marks.push_back(DL_CONTENT);
    };
    int e = static_cast<int>(script.size()) - 1;
    auto code = [&](int x) { return script[static_cast<std::size_t>(x)].m_cCode; };
    while (e >= 0) {
        if (code(e) == 'd') {
            marker(kIfndef, DL_IFNDEF);
            while (e >= 0 && code(e) == 'd') {
                line(script[static_cast<std::size_t>(e--)].m_pText);
            }
            // Deletions followed directly by additions share one block with an #else between them.
            if (e >= 0 && code(e) == 'a') {
                marker(kElse, DL_ELSE);
                while (e >= 0 && code(e) == 'a') {
                    line(script[static_cast<std::size_t>(e--)].m_pText);
                }
            }
            marker(kEndifNot, DL_ENDIF);
        } else if (code(e) == 'a') {
            marker(kIfdef, DL_IFDEF);
            while (e >= 0 && code(e) == 'a') {
                line(script[static_cast<std::size_t>(e--)].m_pText);
            }
            marker(kEndifNot, DL_ENDIF);
        } else {
            while (e >= 0 && code(e) == 'n') {
                line(script[static_cast<std::size_t>(e--)].m_pText);
            }
        }
    }
    return result;
}

} // namespace qref
