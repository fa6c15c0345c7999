/*
 * Lets callers use document operations that a given document type may not have. Each function
 * tests at compile time, with a requires expression, whether the call is valid for Doc, and the
 * branch not chosen is never instantiated, so a document without the method still compiles. No
 * state is kept here; the document passed in does the work. A method that is renamed, made private
 * or given other parameters raises no error here but turns the call into one that does nothing, so
 * the signatures must be changed together.
 */
#pragma once

#include <string>

// The document's row operations, commands and settings reading, reached through one
// place. Each forwards to the document's operation of that name when the document
// provides it and does nothing otherwise.
namespace DocumentOps {

// True means that the document has the operation, not that a run was found, because the document's
// own return value is dropped. On false, first and last keep the values the caller gave them.
template <class Doc> bool FindRun(Doc& doc, int row, bool showExclusions, int& first, int& last) {
    if constexpr (requires { doc.FindRun(row, showExclusions, first, last); }) {
        doc.FindRun(row, showExclusions, first, last);
        return true;
    } else {
        (void)doc, (void)row, (void)showExclusions, (void)first, (void)last;
        return false;
    }
}

template <class Doc> void ToggleExclusion(Doc& doc, int first, int last, bool showExclusions) {
    if constexpr (requires { doc.ToggleExclusion(first, last, showExclusions); }) {
        doc.ToggleExclusion(first, last, showExclusions);
    } else {
        (void)doc, (void)first, (void)last, (void)showExclusions;
    }
}

template <class Doc> void EditSelection(Doc& doc, int first, int last, bool showExclusions) {
    if constexpr (requires { doc.EditSelection(first, last, showExclusions); }) {
        doc.EditSelection(first, last, showExclusions);
    } else {
        (void)doc, (void)first, (void)last, (void)showExclusions;
    }
}

template <class Doc>
void SaveEdits(Doc& doc, int first, int last, const std::string& text, bool showExclusions) {
    if constexpr (requires { doc.SaveEdits(first, last, text, showExclusions); }) {
        doc.SaveEdits(first, last, text, showExclusions);
    } else {
        (void)doc, (void)first, (void)last, (void)text, (void)showExclusions;
    }
}

template <class Doc> void ReadColors(Doc& doc) {
    if constexpr (requires { doc.ReadColors(); }) {
        doc.ReadColors();
    } else {
        (void)doc;
    }
}

// The document's own commands; false when it serves none of that number.
template <class Doc> bool OnCommand(Doc& doc, int id) {
    // A case whose handler the document lacks reaches its break and ends in false, just like an
    // unknown number: 57603 gives false for a document without OnFileSave. True says only that the
    // handler was called, not that it succeeded.
    switch (id) {
    case 32771:
        if constexpr (requires { doc.OnDiff(); }) {
            doc.OnDiff();
            return true;
        }
        break;
    case 32772:
        if constexpr (requires { doc.OnMerge(); }) {
            doc.OnMerge();
            return true;
        }
        break;
    case 57603:
        if constexpr (requires { doc.OnFileSave(); }) {
            doc.OnFileSave();
            return true;
        }
        break;
    case 57604:
        if constexpr (requires { doc.OnFileSaveAs(); }) {
            doc.OnFileSaveAs();
            return true;
        }
        break;
    case 32789:
        if constexpr (requires { doc.OnSetup(); }) {
            doc.OnSetup();
            return true;
        }
        break;
    default:
        break;
    }
    (void)doc;
    return false;
}

} // namespace DocumentOps
