#pragma once

// A plain, literal implementation of the line-matching search and of the difference
// text writer, kept in the tests as the yardstick for the engine: it follows the
// algorithm step by step on vectors of lines, with ordinary containers and no shortcuts,
// so that every optimisation of the engine can be checked against it byte for byte.

#include <cstdint>
#include <string>
#include <vector>

namespace qref {

struct CScriptEntry {
    char m_cCode; // 'a' only in B, 'd' only in A, 'n' in both (text from A)
    const std::string* m_pText;
};

struct CReferenceResult {
    std::vector<CScriptEntry> m_script; // from the end of the files to their start
    int m_nCommon = 0;                  // k, the length of the common subsequence
    std::string m_text;                 // the difference text
    std::vector<std::uint8_t> m_marks;  // the line kinds of the text (DL_* values)
};

CReferenceResult ReferenceDiff(const std::vector<std::string>& a, const std::vector<std::string>& b,
                               bool ignoreWhiteSpace, bool workHarder, int lineWindow);

// The key a line is compared by when white space is ignored.
std::string TrimKey(const std::string& line);

} // namespace qref
