#pragma once

#include "DiffText.h"
#include "MatchChains.h"

#include <cstddef>

class CSourceFile;

// Where a difference text goes as it is written, line by line in text order.
class CDiffTextOutput {
public:
    virtual ~CDiffTextOutput() = default;
    // The number of lines the text will have; told once, before the first line.
    virtual void Begin(std::size_t lines) = 0;
    // One marker line; text holds its bytes with the line end.
    virtual void Marker(EDiffLineMark mark, const char* text, std::size_t length) = 0;
    // Lines [from, to) of a loaded file, each a content line of the text.
    virtual void Lines(const CSourceFile& file, int from, int to) = 0;
};

// A difference text that goes into the store of a CDiffText with its side record; Begin
// clears what the text held.
class CDiffTextStoreOutput : public CDiffTextOutput {
public:
    explicit CDiffTextStoreOutput(CDiffText& text) : m_text(text) {}
    void Begin(std::size_t lines) override;
    void Marker(EDiffLineMark mark, const char* text, std::size_t length) override;
    void Lines(const CSourceFile& file, int from, int to) override;

private:
    CDiffText& m_text;
};

// A difference text whose lines point into the loaded files instead of copying them;
// Begin clears what the text held. The files must outlive the text: the caller puts
// them into its m_keep. The marker lines go into the text's own store.
class CDiffTextPieceOutput : public CDiffTextOutput {
public:
    explicit CDiffTextPieceOutput(CDiffText& text) : m_text(text) {}
    void Begin(std::size_t lines) override;
    void Marker(EDiffLineMark mark, const char* text, std::size_t length) override;
    void Lines(const CSourceFile& file, int from, int to) override;

private:
    CDiffText& m_text;
};

// Writes the difference text of a and b whose common lines are the ascending pairs of
// matches: common lines as A has them, and between two runs of common lines A's lines
// (deleted, or the old part of a change) before B's (added, or the new part).
void WriteDiffText(CDiffTextOutput& output, const CSourceFile& a, const CSourceFile& b,
                   const CLargeVector<SMatch>& matches);
