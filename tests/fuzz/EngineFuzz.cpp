// The engine against the literal reference search: for two files and any setting, the
// same difference text byte for byte and the same line kinds, also when the text is
// handed on as it is written by the comparison of files loaded from memory. Input: a
// settings byte, a window byte, the first file's bytes, a NUL, the second file's bytes.
#include "DiffFiles.h"
#include "FuzzSupport.h"
#include "MessageSink.h"
#include "ReferenceDiff.h"
#include "SourceFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class CSink : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
};

// The text as it is handed on, collected.
class CCollected : public CDiffTextOutput {
public:
    void Begin(std::size_t lines) override { m_nLines = lines; }
    void Marker(EDiffLineMark mark, const char* text, std::size_t length) override {
        m_text.append(text, length);
        m_marks.push_back(mark);
    }
    void Lines(const CSourceFile& file, int from, int to) override {
        for (int n = from; n < to; ++n) {
            m_text.append(file.GetLine(n), file.GetLineLength(n));
            m_text += '\n';
            m_marks.push_back(DL_CONTENT);
        }
    }
    std::size_t m_nLines = 0;
    std::string m_text;
    std::vector<std::uint8_t> m_marks;
};

// Windows around the edges of the bound, and the usual ones.
constexpr int kWindows[] = {0, 1, 2, 3, 5, 8, 100, 250};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    const std::uint8_t settings = in.Byte();
    const bool ignoreWhiteSpace = settings & 1;
    const bool workHarder = settings & 2;
    const int window = kWindows[in.Byte() % std::size(kWindows)];
    const std::string first(in.Until(std::string_view("\0", 1)));
    const std::string second(in.Rest());

    std::vector<std::string> a;
    std::vector<std::string> b;
    const bool usable = qfuzz::LinesOfFile(first, a) && qfuzz::LinesOfFile(second, b);
    qfuzz::CMemoryFile fa(first);
    qfuzz::CMemoryFile fb(second);
    const std::string detail = "first: " + qfuzz::Escape(first) + "\nsecond: " +
                               qfuzz::Escape(second) + "\nwhite space " +
                               std::to_string(ignoreWhiteSpace) + ", harder " +
                               std::to_string(workHarder) + ", window " + std::to_string(window);

    SDiffOptions options;
    options.m_bIgnoreWhiteSpace = ignoreWhiteSpace;
    options.m_bWorkHarder = workHarder;
    options.m_nLineWindow = window;
    CSink sink;
    CDiffText text;
    const int result = DiffFiles(fa.Path(), fb.Path(), text, options, &sink);
    FUZZ_CHECK(result == (usable ? 1 : 0), detail);
    if (!usable) {
        FUZZ_CHECK(sink.m_messages.size() == 1, detail);
        return 0;
    }
    FUZZ_CHECK(sink.m_messages.empty(), detail);
    const qref::CReferenceResult ref = qref::ReferenceDiff(a, b, ignoreWhiteSpace, workHarder, window);
    const std::string bytes = qfuzz::StoreBytes(text.m_text);
    FUZZ_CHECK(bytes == ref.m_text,
               detail + "\nengine:    " + qfuzz::Escape(bytes) + "\nreference: " + qfuzz::Escape(ref.m_text));
    const std::vector<std::uint8_t> marks(text.m_lineMarks.begin(), text.m_lineMarks.end());
    FUZZ_CHECK(marks == ref.m_marks, detail);

    // The same files loaded from memory, the text handed on as it is written.
    CSourceFile la;
    CSourceFile lb;
    FUZZ_CHECK(la.LoadBytes(first.data(), first.size(), "first", &sink) == 1 &&
                   lb.LoadBytes(second.data(), second.size(), "second", &sink) == 1,
               detail);
    CCollected streamed;
    FUZZ_CHECK(DiffSourceFiles(la, lb, options, streamed) == 1, detail);
    FUZZ_CHECK(streamed.m_text == ref.m_text,
               detail + "\nstreamed:  " + qfuzz::Escape(streamed.m_text));
    FUZZ_CHECK(streamed.m_marks == ref.m_marks, detail);
    FUZZ_CHECK(streamed.m_nLines == ref.m_marks.size(), detail);
    return 0;
}
