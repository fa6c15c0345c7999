#pragma once

// What the fuzz targets share: input taken apart byte by byte, files that live in memory
// only, the lines a text file reads as, and a check that stops the run when it fails.

#include "TextStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qfuzz {

// Reports what failed with the input's part that matters and aborts, so that libFuzzer
// keeps the input as a crash.
[[noreturn]] void Fail(const std::string& what, const std::string& detail = {});

#define FUZZ_CHECK(condition, detail)                                                     \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            ::qfuzz::Fail(#condition, (detail));                                          \
        }                                                                                 \
    } while (0)

// Takes the input apart from the front: option bytes first, then pieces of text.
class CInput {
public:
    CInput(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size) {}

    // The next byte; 0 once the input is used up.
    std::uint8_t Byte();
    // Up to the next occurrence of separator (dropped), or all that is left.
    std::string_view Until(std::string_view separator);
    std::string_view Rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// A file with the given bytes in memory (memfd), named by a path any open() takes.
class CMemoryFile {
public:
    explicit CMemoryFile(std::string_view bytes);
    ~CMemoryFile();
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;
    const std::string& Path() const { return m_strPath; }

private:
    int m_fd = -1;
    std::string m_strPath;
};

// The lines a file of these bytes loads as, found the plain way: the text ends at the
// first Ctrl-Z, CR LF is LF, every LF ends a line and so does the end of the text.
// False when the text holds a NUL byte (such a file is refused).
bool LinesOfFile(std::string_view bytes, std::vector<std::string>& lines);

// The same one line at a time, without copying: false when no line is left. Start with
// rest = TextOfFile(bytes).
std::string_view TextOfFile(std::string_view bytes);
bool NextLineOfFile(std::string_view& rest, std::string_view& line);

// The text of every block of the store, in order.
std::string StoreBytes(const CTextStore& store);

// Bytes with the unprintable ones written as \xNN, for the reports.
std::string Escape(std::string_view bytes);

// A command line from the input: up to 16 arguments, split at NUL bytes, and the report
// line that shows them.
std::vector<std::string> ArgumentsOf(CInput& in);
std::string DescribeArguments(const std::vector<std::string>& args);

} // namespace qfuzz
