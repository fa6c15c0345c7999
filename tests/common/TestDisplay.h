#pragma once

// The text stores read back for the tests: the raw bytes of every block, and the
// display store as a list of coded lines, read either through the store's own walk or
// from the raw bytes.

#include "TextStore.h"

#include <ostream>
#include <string>
#include <vector>

namespace qtest {

// The text of every block, in order: the bytes a reader of the store sees.
std::string StoreBytes(const CTextStore& store);

// One display line as stored: its code byte and its text without the LF.
struct SDisplayLine {
    unsigned m_nCode;
    std::string m_strText;

    bool operator==(const SDisplayLine& other) const = default;
};

void PrintTo(const SDisplayLine& line, std::ostream* os);

// Reads the display store as the view does: from Rewind, stepping over each code byte
// with NextLine(true), because a code may be LF or CR. Every line must end with LF
// inside its block; otherwise error says what is wrong and the walk stops there.
// Moves the store's cursor.
std::vector<SDisplayLine> ReadDisplay(CTextStore& store, std::string& error);
// The same; a failure of the test when the walk goes wrong.
std::vector<SDisplayLine> ReadDisplay(CTextStore& store);

// The display lines parsed from raw bytes (see StoreBytes): the code byte first, then
// the text up to LF. Leaves the store alone; a failure of the test on a line without LF.
std::vector<SDisplayLine> ParseDisplay(const std::string& bytes);

// "01 red|43 green|..." for readable failures.
std::string Describe(const std::vector<SDisplayLine>& lines);

// A code as two upper-case hex digits.
std::string Hex(unsigned code);

} // namespace qtest
