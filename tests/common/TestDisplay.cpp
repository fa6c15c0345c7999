/*
 * Turns a CTextStore into values that tests can compare and print. ReadDisplay walks the store by
 * its own cursor, while StoreBytes followed by ParseDisplay splits the raw bytes, so the two
 * results can be held against each other.
 */
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qtest {

std::string StoreBytes(const CTextStore& store) {
    std::string out;
    for (int b = 0; b < store.BlockCount(); ++b) {
        out.append(store.BlockStart(b), store.BlockEnd(b));
    }
    return out;
}

void PrintTo(const SDisplayLine& line, std::ostream* os) {
    *os << Hex(line.m_nCode) << " \"";
    // Read as unsigned char, a byte such as 0xE9 is 233 and prints as \xE9; a negative char would
    // be sign-extended.
    for (unsigned char c : line.m_strText) {
        if (c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            *os << esc;
        } else {
            *os << c;
        }
    }
    *os << '"';
}

std::vector<SDisplayLine> ReadDisplay(CTextStore& store, std::string& error) {
    std::vector<SDisplayLine> out;
    error.clear();
    char* line = store.Rewind();
    for (;;) {
        int block = store.CurrentBlock();
        char* end = store.BlockEnd(block);
        // Standing at a block's end means the end of the store only in the last block.
        if (line == end) {
            if (block + 1 < store.BlockCount()) {
                error = "an empty block in the middle of the display store";
            }
            break;
        }
        if (*line == '\0') {
            error = "a display line with code 0";
            break;
        }
        char* text = line + 1;
        char* lf = text;
        // A NUL stops the scan too, so a text that holds one is reported as lacking its LF.
        while (lf < end && *lf != '\n' && *lf != '\0') {
            ++lf;
        }
        if (lf == end || *lf != '\n') {
            error = "a display line that does not end with LF in its block";
            break;
        }
        out.push_back({static_cast<unsigned char>(*line), std::string(text, lf)});
        line = store.NextLine(true);
        // The next line starts right after the LF or, when the store moved on, at the start of
        // what is now the current block. After the last line, lf + 1 is the block's end, which the
        // check at the top of the loop takes as the finish.
        if (line != lf + 1 && line != store.BlockStart(store.CurrentBlock())) {
            error = "NextLine(true) did not step to the byte after the LF";
            break;
        }
    }
    return out;
}

std::vector<SDisplayLine> ReadDisplay(CTextStore& store) {
    std::string error;
    std::vector<SDisplayLine> out = ReadDisplay(store, error);
    if (!error.empty()) {
        // The lines read before the error are still returned.
        ADD_FAILURE() << error;
    }
    return out;
}

std::vector<SDisplayLine> ParseDisplay(const std::string& bytes) {
    std::vector<SDisplayLine> lines;
    std::size_t at = 0;
    // For "\x01red\nCgreen\n" the LF is found at 4, giving code 1 and "red", and the next line
    // starts at 5. A lone code byte at the end finds no LF and is reported.
    while (at < bytes.size()) {
        // The search starts after the code byte, which may itself be LF.
        const std::size_t end = bytes.find('\n', at + 1);
        if (end == std::string::npos) {
            ADD_FAILURE() << "display line without LF at byte " << at;
            break;
        }
        lines.push_back(
            {static_cast<unsigned char>(bytes[at]), bytes.substr(at + 1, end - at - 1)});
        at = end + 1;
    }
    return lines;
}

std::string Describe(const std::vector<SDisplayLine>& lines) {
    std::string out;
    for (const SDisplayLine& line : lines) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x ", line.m_nCode);
        if (!out.empty()) {
            out += '|';
        }
        out += hex;
        out += line.m_strText;
    }
    return out;
}

std::string Hex(unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", code);
    return buf;
}

} // namespace qtest
