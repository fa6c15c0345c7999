#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class CTaskGroup;

// The rows of a listing of files that hold the same bytes: every line common, each row
// its line between a fixed head and a fixed end, put together straight from the bytes as
// they lie. Files that hold the same bytes and no CR, NUL or Ctrl-Z load as the same
// lines whatever the options (white space ignored or not, the harder search, refining, a
// merge of three such files), so their listing is every line of the first as a common
// line: no line is hashed, interned or searched for, and no copy of the lines is kept.
//
// The text is cut into stretches of kStretch bytes; a stretch holds the lines that start
// after its first LF (the first stretch: from the text's start) up to the first LF of a
// later stretch, so that each stretch is checked and put together on its own, on any
// thread, and the rows still go out in order.
class CSameRows {
public:
    // Of 64 KB, two files of 25 MB were listed in 0.96 to 1.05 of git's time, of 32 KB
    // in 0.90 to 1.02 (three CPUs, the same runs).
    static constexpr std::size_t kStretch = 32 * 1024;
    // A line at least this long goes out from the text itself, not copied.
    static constexpr std::size_t kDirect = 64 * 1024;

    // text: size bytes (at least one), readable for 64 bytes past its end. others: texts
    // of the same size to compare with it (an entry equal to text is not read).
    CSameRows(const char* text, std::size_t size, std::vector<const char*> others);
    ~CSameRows();
    CSameRows(const CSameRows&) = delete;
    CSameRows& operator=(const CSameRows&) = delete;

    // Whether every other text holds the bytes of text, and text holds no CR, NUL or
    // Ctrl-Z (which loading would fold, stop at or refuse); checked on the threads of
    // group, stopping at the first stretch that fails.
    bool Check(CTaskGroup& group);

    // After a Check that held: hands every line's row, head + the line without its LF +
    // end, to write, in order, a few pieces at a time (to go out in one write), put
    // together on the threads of group. write is called by one thread at a time. A head of more than 64 bytes or an
    // end of more than 16 is refused: false, and nothing is written.
    bool Write(std::string_view head, std::string_view end, CTaskGroup& group,
               const std::function<void(const std::vector<std::string_view>&)>& write);

private:
    struct SSlot;
    std::size_t Stretches() const { return (m_nSize + kStretch - 1) / kStretch; }
    // Where the lines of stretch k start, or m_nSize when it holds none.
    std::size_t StartOf(std::size_t k) const;
    void PutTogether(std::size_t k, SSlot& slot) const;
    // Makes the slot's buffer larger, keeping its first used bytes, for bytes more.
    static char* Grow(SSlot& slot, std::size_t used, std::size_t bytes);

    const char* m_pText;
    std::size_t m_nSize;
    std::vector<const char*> m_others;
    // Of each stretch, the place of its first LF, or m_nSize when it has none.
    std::vector<std::size_t> m_firstLf;

    // While writing.
    char m_head[64 + 16] = {};
    std::size_t m_nHead = 0;
    char m_end[16 + 16] = {};
    std::size_t m_nEnd = 0;
    std::unique_ptr<SSlot[]> m_slots;
    std::size_t m_nSlots = 0;
    std::vector<std::size_t> m_starts; // of each stretch, and the text's end after them
    std::vector<std::string_view> m_batch; // what the writing thread hands to write
};
