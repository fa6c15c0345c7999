/*
 * Shows the program's help page, an HTML text compiled in as a resource, in one reusable window,
 * and tells for a command number which topic and which What's This text belong to it. Both answers
 * come from a single table built on first use. A caller can take the topic of a command and pass
 * it to ShowHelpWindow, which makes the window if there is none, shows it and scrolls it to that
 * topic. The resources have to be registered before the page is read, so the window's constructor
 * and HelpText both do that first.
 */
#include "HelpWindow.h"

#include "CommandIds.h"

#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>

#include <map>

// Resources of a static library are registered by hand, once, outside any namespace.
static void InitDialogResources() {
    // The initializer of a function-local static runs on the first call only, so each reader of
    // the page can call this without registering the resources again. The name given to the macro
    // has to be the base name of the resource collection file.
    static const bool done = [] {
        Q_INIT_RESOURCE(dialogs);
        return true;
    }();
    (void)done;
}

namespace {

// One command's entry. The topic is an anchor name, or "index" for the top of the page; the text
// starts with a title line and a blank line, and the explanation follows. Both are decoded as
// Latin-1, so a character outside that set would come out wrong.
struct SCommandHelp {
    const char* topic;
    const char* whatsThis;
};

// Looked up by command number, so the order of the entries has no effect. A number listed twice
// still compiles, and only one of its entries is kept.
const std::map<int, SCommandHelp>& CommandHelp() {
    static const std::map<int, SCommandHelp> table = {
        {ID_DIFF,
         {"diff", "Diff...\n\nCompares a first file with a second file and shows both in one "
                  "listing."}},
        {ID_MERGE,
         {"merge", "Merge... (Ctrl+M)\n\nCombines the changes that two files made to their "
                   "common predecessor; conflicting changes are marked with a red bar."}},
        {ID_FILE_RELOAD,
         {"reload", "Reload (F5)\n\nRuns the same Diff or Merge again on the files as they are "
                    "now; asks first when the listing has changes that are not saved."}},
        {ID_NEXT_DIFF,
         {"select", "Next Diff\n\nScrolls the listing to the next difference; beeps when "
                    "there is none."}},
        {ID_NEXT_CONFLICT,
         {"select", "Next Conflict\n\nScrolls the listing to the next conflict; beeps when "
                    "there is none."}},
        {ID_PREV_DIFF,
         {"select", "Previous Diff (Alt+Up)\n\nScrolls the listing back to the previous "
                    "difference; beeps when there is none."}},
        {ID_PREV_CONFLICT,
         {"select", "Previous Conflict (Alt+Shift+Up)\n\nScrolls the listing back to the "
                    "previous conflict; beeps when there is none."}},
        {ID_LISTING_FIND,
         {"select", "Find... (Ctrl+F)\n\nAsks for a text and selects the next row that "
                    "holds it."}},
        {ID_FIND_NEXT,
         {"select", "Find Next (F3)\n\nSelects the next row that holds the text; after the "
                    "last row the search goes on from the first."}},
        {ID_FIND_PREVIOUS,
         {"select", "Find Previous (Shift+F3)\n\nSelects the previous row that holds the "
                    "text; before the first row the search goes on from the last."}},
        {ID_LISTING_COPY,
         {"select", "Copy (Ctrl+C, Ctrl+Insert)\n\nPuts the text of the selected rows on the "
                    "clipboard, one line each, without the letters of the margin."}},
        {ID_MARK_CHANGES,
         {"legend", "Changed Characters\n\nMarks the characters in which the old and the new "
                    "lines of a change differ with a stronger shade of their colour."}},
        {ID_INCLUDE_EXCLUDE,
         {"include", "Include/Exclude\n\nTurns the selected lines over: excluded lines go "
                     "into the merge result, included lines leave it."}},
        {ID_EDIT_SELECTION,
         {"edit", "Edit Selection\n\nOpens the selected lines in an editor in place of the "
                  "listing."}},
        {ID_SAVE_EDITS,
         {"edit", "Save Edits\n\nPuts the edited text in place of the selected lines and "
                  "returns to the listing."}},
        {ID_DISCARD_EDITS,
         {"edit", "Discard Edits\n\nReturns to the listing without changing it."}},
        {ID_SETUP,
         {"setup", "Setup...\n\nChanges the font, the colours, the tab spacing, the window "
                   "size and the settings of the comparison."}},
        {ID_SHOW_EXCLUSIONS,
         {"include", "Show Exclusions\n\nShows or hides the lines that are excluded from the "
                     "merge result."}},
        {ID_COLOR_BY_TYPE,
         {"legend", "Color By Type\n\nColours the lines by the kind of change, or by the file "
                    "they come from."}},
        {ID_FILE_NEW, {"index", "New (Ctrl+N)\n\nStarts afresh; the listing stays as it is."}},
        {ID_FILE_OPEN,
         {"index", "Open... (Ctrl+O)\n\nNames the document after a file; nothing is read "
                   "from it."}},
        {ID_FILE_SAVE,
         {"save", "Save (Ctrl+S)\n\nWrites the merge result: every line that is not "
                  "excluded, each ending with CR LF."}},
        {ID_FILE_SAVE_AS,
         {"save", "Save As...\n\nWrites the merge result under a name you choose."}},
        {ID_FILE_PRINT, {"index", "Print (Ctrl+P)\n\nPrints the listing."}},
        {ID_EDIT_UNDO,
         {"undo", "Undo (Ctrl+Z)\n\nTakes back the last Include/Exclude or Save Edits of the "
                  "listing, and brings back the selection and the scroll position it had; in "
                  "the editor, the last change of the text."}},
        {ID_EDIT_REDO,
         {"undo", "Redo (Ctrl+Y, Ctrl+Shift+Z)\n\nMakes again the change that Undo took back."}},
        {ID_EDIT_CUT, {"edit", "Cut (Ctrl+X)\n\nMoves the selected text to the clipboard."}},
        {ID_EDIT_COPY, {"edit", "Copy (Ctrl+C)\n\nCopies the selected text to the clipboard."}},
        {ID_EDIT_PASTE, {"edit", "Paste (Ctrl+V)\n\nInserts the text of the clipboard."}},
        {ID_EDIT_CLEAR, {"edit", "Delete\n\nErases the selected text."}},
        {ID_EDIT_FIND, {"edit", "Find... (Alt+F3)\n\nFinds a text in the editor."}},
        {ID_APP_ABOUT, {"index", "About Quorlex...\n\nShows the program's name and version."}},
        {ID_APP_EXIT, {"index", "Exit\n\nEnds Quorlex; asks first when an edit would be lost."}},
        {ID_HELP_INDEX, {"index", "Index\n\nOpens the help at its list of topics."}},
        {ID_HELP_USING, {"using", "Using Help\n\nExplains how to use the help."}},
        {ID_CONTEXT_HELP,
         {"using", "Help mode (Shift+F1)\n\nClick a menu item, a button or a bar to read "
                   "what it does."}},
        {ID_HELP, {"index", "Help (F1)\n\nOpens the help."}},
        {ID_DEFAULT_HELP, {"index", "Help\n\nOpens the help."}},
        {ID_VIEW_TOOLBAR, {"index", "Toolbar\n\nShows or hides the toolbar."}},
        {ID_VIEW_STATUS_BAR, {"index", "Status Bar\n\nShows or hides the status bar."}},
        {IDC_FIRST_FILE, {"legend", "First File\n\nThe first file of the comparison."}},
        {IDC_SECOND_FILE, {"legend", "Second File\n\nThe second file of the comparison."}},
        {IDC_PREDECESSOR,
         {"legend", "Predecessor\n\nThe common predecessor of a merge; N/A after a Diff."}},
        {IDC_DIFFERENCES, {"legend", "Differences\n\nThe number of differences found."}},
        {IDC_CONFLICTS,
         {"legend", "Conflicts\n\nThe number of conflicts of a merge; N/A after a Diff."}},
    };
    return table;
}

} // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QTextBrowser(parent) {
    InitDialogResources();
    setObjectName("QuorlexHelp");
    setWindowTitle("Quorlex Help");
    // Makes this a top-level window even when a parent is given.
    setWindowFlag(Qt::Window);
    // An open help window does not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Links within the help are followed in this window; the next call keeps links to the outside
    // from being handed to the desktop's browser.
    setOpenLinks(true);
    setOpenExternalLinks(false);
    resize(600, 520);
    // Loaded here, so that the page's anchors are known before the first ShowTopic.
    setSource(QUrl("qrc:/quorlex-help/help.html"));
}

void CHelpWindow::ShowTopic(const QString& topic) {
    if (topic == "index") {
        // The very top, margin and all.
        verticalScrollBar()->setValue(0);
    } else {
        // Does nothing when the page has no anchor of that name: a misspelt topic leaves the view
        // where it was.
        scrollToAnchor(topic);
    }
}

CHelpWindow* ShowHelpWindow(const QString& topic) {
    // Parentless, so that it stays beside the main window; it lives until the program
    // ends or the user closes it (it is only hidden then).
    static QPointer<CHelpWindow> window;
    // The QPointer turns null by itself if the window is deleted, and the next call then makes a
    // new one instead of using a dead pointer.
    if (!window) {
        window = new CHelpWindow;
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Comes after show(), because the place of a topic depends on how the text is laid out at the
    // window's real width.
    window->ShowTopic(topic);
    return window;
}

QString HelpTopicForCommand(int id) {
    const auto& table = CommandHelp();
    const auto it = table.find(id);
    // ID_FIND_NEXT, for example, gives "select", the topic it shares with the other search and
    // scroll commands.
    return QString::fromLatin1(it == table.end() ? "index" : it->second.topic);
}

QString WhatsThisText(int id) {
    const auto& table = CommandHelp();
    const auto it = table.find(id);
    return it == table.end() ? QString() : QString::fromLatin1(it->second.whatsThis);
}

QString HelpText() {
    // Needed here too, since this may be called before a help window has been made. If the page
    // cannot be opened, the result is an empty text.
    InitDialogResources();
    QFile file(":/quorlex-help/help.html");
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}
