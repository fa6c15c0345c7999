// The difference-text reader on any text, read from its bytes as a text from outside is,
// or with any side record of line kinds, driven through any sequence of its moves. Each
// move is checked against a plain model of the lines: the reader stays on a line start
// or the end, Advance steps forward over consumed lines only, marking never changes
// where lines are, and the saved line comes back. Input: a mode byte, the text, a NUL,
// then one byte a move (its low bits the move, the rest the kinds of the side record).
#include "DiffReader.h"
#include "DiffText.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The start of every line, walking the store as a reader of the text does.
std::vector<char*> LineStarts(CTextStore& store, char*& end) {
    std::vector<char*> starts;
    char* p = store.Rewind();
    while (*p != '\0') {
        starts.push_back(p);
        p = store.NextLine(false);
    }
    end = p;
    return starts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    const bool withMarks = in.Byte() & 1;
    const std::string_view body = in.Until(std::string_view("\0", 1));
    const std::string_view moves = in.Rest();

    CDiffText text;
    if (withMarks) {
        static const std::uint8_t kKinds[] = {DL_CONTENT, DL_IFDEF, DL_IFNDEF,
                                              DL_ELSE,    DL_ENDIF, DL_CONTENT | DL_CONSUMED};
        std::size_t n = 0;
        for (std::size_t at = 0; at < body.size(); ++n) {
            std::size_t lf = body.find('\n', at);
            if (lf == std::string_view::npos) {
                lf = body.size();
            }
            text.m_text.AppendLine(body.data() + at, lf - at);
            at = lf + 1;
            const std::uint8_t b =
                moves.empty() ? 0 : static_cast<std::uint8_t>(moves[n % moves.size()]);
            text.m_lineMarks.push_back(kKinds[(b >> 3) % std::size(kKinds)]);
        }
    } else {
        LoadDiffText(text, body);
    }
    const std::size_t lines = text.m_lineMarks.size();

    char* end = nullptr;
    const std::vector<char*> starts = LineStarts(text.m_text, end);
    const std::string detail = "text: " + qfuzz::Escape(body) + "\nmoves: " + qfuzz::Escape(moves) +
                               (withMarks ? "\nwith marks" : "\nread from its bytes");
    FUZZ_CHECK(starts.size() == lines, detail);
    std::unordered_map<const char*, std::size_t> indexOf;
    for (std::size_t n = 0; n < starts.size(); ++n) {
        indexOf[starts[n]] = n;
    }
    indexOf[end] = starts.size();
    auto consumed = [&](std::size_t n) { return (text.m_lineMarks[n] & DL_CONSUMED) != 0; };

    text.m_text.Rewind();
    CDiffReader reader(text);
    std::size_t saved = 0;
    for (std::size_t step = 0; step < moves.size() && step < 4 * lines + 64; ++step) {
        const auto found = indexOf.find(reader.m_pCurLine);
        FUZZ_CHECK(found != indexOf.end(), detail + "\nstep " + std::to_string(step));
        const std::size_t at = found->second;
        FUZZ_CHECK(reader.AtEnd() == (at == lines), detail);
        const std::string where = detail + "\nstep " + std::to_string(step) + " at line " + std::to_string(at);
        switch (static_cast<std::uint8_t>(moves[step]) % 5) {
        case 0: {
            const int more = reader.Advance();
            const std::size_t now = indexOf.at(reader.m_pCurLine);
            FUZZ_CHECK(more == (now < lines ? 1 : 0), where);
            FUZZ_CHECK(at == lines ? now == lines : now > at, where);
            for (std::size_t n = at + 1; n < now; ++n) {
                FUZZ_CHECK(consumed(n), where + "\nstepped over line " + std::to_string(n));
            }
            FUZZ_CHECK(now == lines || !consumed(now), where);
            break;
        }
        case 1:
            reader.ReadSection();
            FUZZ_CHECK(reader.m_nKind >= SK_COMMON && reader.m_nKind <= SK_NEWPART, where);
            FUZZ_CHECK(indexOf.count(reader.m_pCurLine) == 1 && indexOf.at(reader.m_pCurLine) >= at, where);
            break;
        case 2:
            reader.SaveLine();
            saved = at;
            break;
        case 3:
            reader.ReturnToSaved();
            FUZZ_CHECK(reader.m_pCurLine == (saved < lines ? starts[saved] : end), where);
            break;
        default: {
            reader.MarkConsumed();
            FUZZ_CHECK(at == lines || consumed(at), where);
            char* newEnd = nullptr;
            const std::vector<char*> now = LineStarts(text.m_text, newEnd);
            FUZZ_CHECK(now == starts && newEnd == end, where + "\nmarking moved the lines");
            // The reader only reads; the bytes it points at are the store's own.
            text.m_text.Seek(const_cast<char*>(reader.m_pCurLine));
            break;
        }
        }
    }
    return 0;
}
