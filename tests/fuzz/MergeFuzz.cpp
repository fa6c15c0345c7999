// The document's Merge where one side is unchanged or both sides agree: its included
// lines are the changed file's lines, whatever they hold (marker lines, byte 1, lone
// CRs, Ctrl-Z). Merge(P, A, P) = A, Merge(P, P, A) = A, Merge(P, A, A) = A, and a Diff
// of P and A includes A. Input: a byte that picks the run, P, a NUL, A.
#include "FuzzSupport.h"
#include "LineCode.h"
#include "QuorlexDoc.h"
#include "QuorlexHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class CQuietHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    void SetBusyCursor(bool) override {}
    void UpdateFileInfoBar(const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&) override {}
    void UpdateAllViews(EUpdateHint) override {}
    std::vector<std::string> m_messages;
};

std::vector<std::string> Included(const CQuorlexDoc& doc) {
    std::vector<std::string> lines;
    const CListing& listing = doc.Listing();
    for (int n = 0; n < listing.LineCount(); ++n) {
        if (!(listing.Code(n) & LC_EXCLUDED)) {
            lines.emplace_back(listing.Text(n));
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    const std::uint8_t run = in.Byte() % 4;
    const std::string pred(in.Until(std::string_view("\0", 1)));
    const std::string changed(in.Rest());
    std::vector<std::string> p;
    std::vector<std::string> a;
    const bool usable = qfuzz::LinesOfFile(pred, p) && qfuzz::LinesOfFile(changed, a);

    qfuzz::CMemoryFile fp(pred);
    qfuzz::CMemoryFile fa(changed);
    CQuietHost host;
    CQuorlexDoc doc(host);
    static const char* const kRuns[] = {"Merge(P, A, P)", "Merge(P, P, A)", "Merge(P, A, A)",
                                        "Diff(P, A)"};
    switch (run) {
    case 0:
        doc.RunMerge(false, fp.Path(), fa.Path(), fp.Path());
        break;
    case 1:
        doc.RunMerge(false, fp.Path(), fp.Path(), fa.Path());
        break;
    case 2:
        doc.RunMerge(false, fp.Path(), fa.Path(), fa.Path());
        break;
    default:
        doc.RunDiff(false, fp.Path(), fa.Path());
        break;
    }
    const std::string detail = std::string(kRuns[run]) + "\nP: " + qfuzz::Escape(pred) +
                               "\nA: " + qfuzz::Escape(changed);
    if (!usable) {
        FUZZ_CHECK(!host.m_messages.empty(), detail);
        return 0;
    }
    FUZZ_CHECK(host.m_messages.empty(), detail + "\nmessage: " + host.m_messages.front());
    const std::vector<std::string> got = Included(doc);
    if (got != a) {
        std::string lines;
        for (const std::string& l : got) {
            lines += "\n  " + qfuzz::Escape(l);
        }
        qfuzz::Fail("the included lines are not A's", detail + "\nincluded:" + lines);
    }
    return 0;
}
