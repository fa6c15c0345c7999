#include "MainFrame.h"

#include "CommandIds.h"
#include "EditView.h"
#include "FileInfoBar.h"
#include "HelpWindow.h"
#include "LockKeys.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"
#include "UntouchedConflicts.h"
#include "SourceWatcher.h"
#include "ToolbarIcons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <algorithm>

namespace {

const char* const kAppTitle = "Quorlex Windows Application";

struct SButton {
    int id;
    EToolbarPicture picture;
};

// 0 is a gap between groups.
const int kNormalButtons[] = {ID_DIFF,
                              ID_MERGE,
                              ID_FILE_SAVE_AS,
                              0,
                              ID_SETUP,
                              0,
                              ID_NEXT_DIFF,
                              ID_NEXT_CONFLICT,
                              0,
                              ID_INCLUDE_EXCLUDE,
                              ID_EDIT_SELECTION,
                              0,
                              ID_COLOR_BY_TYPE,
                              ID_SHOW_EXCLUSIONS};
const int kEditButtons[] = {ID_SAVE_EDITS, 0, ID_DISCARD_EDITS};

const SButton kPictures[] = {
    {ID_DIFF, EToolbarPicture::Diff},
    {ID_MERGE, EToolbarPicture::Merge},
    {ID_FILE_SAVE_AS, EToolbarPicture::SaveAs},
    {ID_SETUP, EToolbarPicture::Setup},
    {ID_NEXT_DIFF, EToolbarPicture::NextDiff},
    {ID_NEXT_CONFLICT, EToolbarPicture::NextConflict},
    {ID_INCLUDE_EXCLUDE, EToolbarPicture::IncludeExclude},
    {ID_EDIT_SELECTION, EToolbarPicture::EditSelection},
    {ID_COLOR_BY_TYPE, EToolbarPicture::ColorByType},
    {ID_SHOW_EXCLUSIONS, EToolbarPicture::ShowExclusions},
    {ID_SAVE_EDITS, EToolbarPicture::SaveEdits},
    {ID_DISCARD_EDITS, EToolbarPicture::DiscardEdits},
};

} // namespace

CMainFrame::CMainFrame(CQuorlexDoc& doc, CommandHandler appCommands)
    : m_doc(doc), m_appCommands(std::move(appCommands)) {
    setObjectName("MainFrame");
    setWindowIcon(MakeToolbarIcon(EToolbarPicture::Program));
    // The bars are always there; no context menu offers to hide them.
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_pView = new CQuorlexView(doc);
    m_pView->setObjectName("QuorlexView");
    m_pInfoBar = new CFileInfoBar;
    m_pPane = new QStackedWidget;
    m_pPane->addWidget(m_pView);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pInfoBar);
    layout->addWidget(m_pPane, 1);
    setCentralWidget(central);

    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();
    connect(m_pView, &CQuorlexView::OptionsChanged, this, &CMainFrame::SyncCommandStates);
    connect(m_pView, &CQuorlexView::StatusText, this, [this](const QString& text) {
        if (text.isEmpty()) {
            statusBar()->clearMessage();
        } else {
            statusBar()->showMessage(text);
        }
    });
    SyncCommandStates();
    SetDocumentTitle("Untitled");
    m_pView->setFocus();
    qApp->installEventFilter(this);
    m_pWatcher = new CSourceWatcher(this);
    connect(m_pWatcher, &CSourceWatcher::SourceChanged, this, &CMainFrame::OnSourceChanged);
    // Files dropped anywhere on the window (the editor of edit mode takes text drops
    // itself) open the Diff or Merge dialog with their names.
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
}

QAction* CMainFrame::AddAction(QMenu* menu, int id, const char* text, const char* prompt) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setData(id);
    action->setStatusTip(QString::fromLatin1(prompt));
    const QString whatsThis = WhatsThisText(id);
    action->setWhatsThis(whatsThis.isEmpty() ? QString::fromLatin1(prompt) : whatsThis);
    action->setIconVisibleInMenu(false);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    if (menu) {
        menu->addAction(action);
    }
    m_actions[id] = action;
    return action;
}

QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenus() {
    QMenu* file = new QMenu("&File", this);
    AddAction(file, ID_FILE_SAVE, "&Save\tCtrl+S", "Save the active document");
    AddAction(file, ID_FILE_SAVE_AS, "Save &As...", "Save the active document with a new name");
    file->addSeparator();
    AddAction(file, ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents");

    // The listing's Undo and Redo; in edit mode the same Undo item serves the editor.
    QMenu* listingEdit = new QMenu("&Edit", this);
    AddAction(listingEdit, ID_EDIT_UNDO, "Undo            Ctrl+Z", "Undo the last action");
    AddAction(listingEdit, ID_EDIT_REDO, "Redo            Ctrl+Y",
              "Redo the previously undone action");
    listingEdit->addSeparator();
    AddAction(listingEdit, ID_LISTING_COPY, "Copy\tCtrl+C",
              "Copy the selected lines and put them on the Clipboard");
    listingEdit->addSeparator();
    AddAction(listingEdit, ID_LISTING_FIND, "Find...\tCtrl+F", "Find the rows holding a text");
    AddAction(listingEdit, ID_FIND_NEXT, "Find Next\tF3", "Find the next row holding the text");
    AddAction(listingEdit, ID_FIND_PREVIOUS, "Find Previous\tShift+F3",
              "Find the previous row holding the text");
    // The states follow the listing, which also changes by a double click in the view.
    connect(listingEdit, &QMenu::aboutToShow, this, &CMainFrame::SyncCommandStates);

    QMenu* view = new QMenu("&View", this);
    AddAction(view, ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar")->setCheckable(true);
    AddAction(view, ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar")
        ->setCheckable(true);
    view->addSeparator();
    AddAction(view, ID_COLOR_BY_TYPE, "Color By Type",
              "Color merge text by type of change vs. by source of change");
    AddAction(view, ID_SHOW_EXCLUSIONS, "Show Exclusions",
              "Show lines which are excluded from merge result")
        ->setCheckable(true);
    AddAction(view, ID_MARK_CHANGES, "Changed Characters",
              "Mark the characters that differ between the old and new lines of a change")
        ->setCheckable(true);

    QMenu* operations = new QMenu("Operations", this);
    AddAction(operations, ID_DIFF, "Diff...", "Display the differences between two files");
    AddAction(operations, ID_MERGE, "Merge...",
              "Merge two versions of a file (based on common predecessor)");
    operations->addSeparator();
    AddAction(operations, ID_FILE_RELOAD, "Reload\tF5",
              "Compare the files of the listing again as they are now");

    QMenu* special = new QMenu("Special", this);
    AddAction(special, ID_NEXT_DIFF, "Next Diff", "Advance view to next difference");
    AddAction(special, ID_NEXT_CONFLICT, "Next Conflict", "Advance view to next conflict");
    AddAction(special, ID_PREV_DIFF, "Previous Diff\tAlt+Up", "Move view back to previous difference");
    AddAction(special, ID_PREV_CONFLICT, "Previous Conflict\tAlt+Shift+Up",
              "Move view back to previous conflict");
    special->addSeparator();
    AddAction(special, ID_INCLUDE_EXCLUDE, "Include/Exclude",
              "Toggle inclusion/exclusion of selected text");
    AddAction(special, ID_EDIT_SELECTION, "Edit Selection", "Edit Selected Text in New WIndow");
    special->addSeparator();
    AddAction(special, ID_SETUP, "Setup...", "Activate the QUORLEX setup dialog");

    QMenu* help = new QMenu("&Help", this);
    AddAction(help, ID_HELP_INDEX, "&Index", "List Help topics");
    AddAction(help, ID_HELP_USING, "&Using Help", "Display instructions about how to use help");
    help->addSeparator();
    AddAction(help, ID_APP_ABOUT, "&About Quorlex...",
              "Display program information, version number and copyright");

    m_normalMenus = {file, listingEdit, view, operations, special, help};

    QMenu* editFile = new QMenu("File", this);
    AddAction(editFile, ID_SAVE_EDITS, "Save Edits", "Replace selection with edited text");
    AddAction(editFile, ID_DISCARD_EDITS, "Discard Edits", "Discard any edits to selected text");
    QMenu* edit = new QMenu("Edit", this);
    edit->addAction(Action(ID_EDIT_UNDO));
    edit->addSeparator();
    AddAction(edit, ID_EDIT_CUT, "Cut               Ctrl+X",
              "Cut the selection and put it on the Clipboard");
    AddAction(edit, ID_EDIT_COPY, "Copy            Ctrl+C",
              "Copy the selection and put it on the Clipboard");
    AddAction(edit, ID_EDIT_PASTE, "Paste           Ctrl+V", "Insert Clipboard contents");
    AddAction(edit, ID_EDIT_CLEAR, "Delete", "Erase the selection");
    edit->addSeparator();
    AddAction(edit, ID_EDIT_FIND, "Find ...         Alt+F3", "Find the specified text");
    m_editMenus = {editFile, edit};

    for (QMenu* menu : m_normalMenus) {
        menuBar()->addMenu(menu);
    }
}

void CMainFrame::CreateToolBar() {
    for (const SButton& button : kPictures) {
        Action(button.id)->setIcon(MakeToolbarIcon(button.picture));
    }
    m_pToolBar = new QToolBar("Toolbar", this);
    m_pToolBar->setObjectName("ToolBar");
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setIconSize(QSize(16, 15));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    SetNormalToolbar();
}

void CMainFrame::SetNormalToolbar() {
    m_pToolBar->clear();
    for (int id : kNormalButtons) {
        if (id == 0) {
            m_pToolBar->addSeparator();
        } else {
            m_pToolBar->addAction(Action(id));
        }
    }
    // The buttons are new; their events reach eventFilter through the application's.
    ClearButtonPrompt();
    m_pToolBar->update();
}

void CMainFrame::SetEditToolbar() {
    m_pToolBar->clear();
    for (int id : kEditButtons) {
        if (id == 0) {
            m_pToolBar->addSeparator();
        } else {
            m_pToolBar->addAction(Action(id));
        }
    }
    // The buttons are new; their events reach eventFilter through the application's.
    ClearButtonPrompt();
    m_pToolBar->update();
}

void CMainFrame::ClearButtonPrompt() {
    if (m_bButtonPrompt) {
        m_bButtonPrompt = false;
        statusBar()->clearMessage();
    }
}

bool CMainFrame::ToolbarButtonEvent(QToolButton* button, QEvent* event) {
    // A button's prompt stands while the button is held down, as a menu item's stands while
    // it is highlighted; pointing at a button shows nothing. Qt's own hover prompt is
    // dropped, since its clearing on leave does not come when a click opens a dialog.
    switch (event->type()) {
    case QEvent::StatusTip:
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && button->isEnabled() &&
            button->defaultAction()) {
            statusBar()->showMessage(button->defaultAction()->statusTip());
            m_bButtonPrompt = true;
        }
        return false;
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
    case QEvent::Hide:
        // Cleared before the release runs the command, so that what the command says in
        // the status bar stays.
        ClearButtonPrompt();
        return false;
    default:
        return false;
    }
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    // A prompt shown while a menu item or button is pointed at hides this label; it
    // comes back when the prompt is cleared.
    m_pIdleLabel = new QLabel("For Help, press F1");
    m_pIdleLabel->setObjectName("IdleText");
    bar->addWidget(m_pIdleLabel, 1);
    // Stands while a source file of the listing differs from what the listing was built
    // from; a prompt hides it for a moment as it hides the idle text.
    m_pChangedLabel = new QLabel;
    m_pChangedLabel->setObjectName("ChangedNotice");
    m_pChangedLabel->hide();
    bar->addWidget(m_pChangedLabel);
    static const char* const kNames[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QString("Indicator%1").arg(kNames[i]));
        label->setProperty("indicatorText", QString::fromLatin1(kNames[i]));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance("SCRL") + 10);
        bar->addPermanentWidget(label);
        m_pIndicators[i] = label;
    }
    UpdateIndicators();
}

void CMainFrame::UpdateIndicators() {
    bool caps = m_lockState[0], num = m_lockState[1], scroll = m_lockState[2];
    if (QueryLockKeys(caps, num, scroll)) {
        m_lockState[0] = caps;
        m_lockState[1] = num;
        m_lockState[2] = scroll;
    }
    for (int i = 0; i < 3; ++i) {
        m_pIndicators[i]->setText(
            m_lockState[i] ? m_pIndicators[i]->property("indicatorText").toString() : QString());
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (auto* button = qobject_cast<QToolButton*>(watched);
        button && button->parentWidget() == m_pToolBar) {
        return ToolbarButtonEvent(button, event);
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool caps, num, scroll;
        if (!key->isAutoRepeat() && event->type() == QEvent::KeyPress &&
            !QueryLockKeys(caps, num, scroll)) {
            // Without a way to ask the windowing system, follow the presses.
            if (key->key() == Qt::Key_CapsLock) {
                m_lockState[0] = !m_lockState[0];
            } else if (key->key() == Qt::Key_NumLock) {
                m_lockState[1] = !m_lockState[1];
            } else if (key->key() == Qt::Key_ScrollLock) {
                m_lockState[2] = !m_lockState[2];
            }
        }
        if (key->key() == Qt::Key_CapsLock || key->key() == Qt::Key_NumLock ||
            key->key() == Qt::Key_ScrollLock) {
            UpdateIndicators();
        }
    } else if (event->type() == QEvent::WindowActivate && watched == this) {
        UpdateIndicators();
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::CreateAccelerators() {
    struct SKey {
        const char* key;
        int id;
    };
    // Ctrl+D starts a Diff, as its neighbour Ctrl+M starts a Merge. The clipboard keys are
    // the edit view's own; so are the undo keys while it has the focus, since it takes
    // them before any shortcut.
    static const SKey kKeys[] = {
        {"Ctrl+D", ID_DIFF},      {"Ctrl+M", ID_MERGE},          {"Ctrl+N", ID_FILE_NEW},
        {"Ctrl+O", ID_FILE_OPEN}, {"Ctrl+P", ID_FILE_PRINT},     {"Ctrl+S", ID_FILE_SAVE},
        {"F1", ID_HELP},          {"Shift+F1", ID_CONTEXT_HELP}, {"F5", ID_FILE_RELOAD},
        {"Ctrl+Z", ID_EDIT_UNDO}, {"Ctrl+Y", ID_EDIT_REDO},      {"Ctrl+Shift+Z", ID_EDIT_REDO},
    };
    for (const SKey& key : kKeys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.key)), this);
        const int id = key.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }
    // The listing's keys; the edit view has keys of its own for copying and finding.
    static const SKey kListingKeys[] = {
        {"Alt+Up", ID_PREV_DIFF},   {"Alt+Shift+Up", ID_PREV_CONFLICT}, {"Ctrl+F", ID_LISTING_FIND},
        {"F3", ID_FIND_NEXT},       {"Shift+F3", ID_FIND_PREVIOUS},     {"Ctrl+C", ID_LISTING_COPY},
        {"Ctrl+Ins", ID_LISTING_COPY},
    };
    for (const SKey& key : kListingKeys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.key)), this);
        const int id = key.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] {
            if (!m_bEditMode) {
                OnCommand(id);
            }
        });
    }
    auto* find = new QShortcut(QKeySequence("Alt+F3"), this);
    connect(find, &QShortcut::activated, this, [this] {
        if (m_bEditMode) {
            OnFind();
        }
    });
}

std::vector<std::string> CMainFrame::DroppedFiles(const QMimeData* data) {
    std::vector<std::string> names;
    if (!data || !data->hasUrls()) {
        return names;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        names.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    if (names.size() != 2 && names.size() != 3) {
        names.clear();
    }
    return names;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFiles(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const std::vector<std::string> names = DroppedFiles(event->mimeData());
    if (names.empty()) {
        return;
    }
    event->acceptProposedAction();
    // The dialog opens after the drop has ended, so that the source application is not
    // kept waiting on a modal dialog here.
    QTimer::singleShot(0, this, [this, names] { OnDropFiles(names); });
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& names) {
    // In the order given, as on the command line: two files are the first and the second
    // of a Diff, three the predecessor, the first and the second of a Merge. The user
    // still confirms them in the dialog; the white-space tick stays as it was.
    if (names.size() == 2) {
        m_doc.DiffFields().m_strFirstFile = names[0];
        m_doc.DiffFields().m_strSecondFile = names[1];
        OnCommand(ID_DIFF);
    } else if (names.size() == 3) {
        m_doc.MergeFields().m_strPredecessorFile = names[0];
        m_doc.MergeFields().m_strFirstFile = names[1];
        m_doc.MergeFields().m_strSecondFile = names[2];
        OnCommand(ID_MERGE);
    }
}

void CMainFrame::OnReload() {
    const CQuorlexDoc::SComparison& last = m_doc.LastComparison();
    if (!last.m_bValid || !SaveModified()) {
        return;
    }
    // A copy: the run replaces what it was taken from.
    const CQuorlexDoc::SComparison again = last;
    // The user reloads to see the same place as it is now, not the top of the listing.
    const int top = m_pView->TopRow();
    const int left = m_pView->horizontalScrollBar()->value();
    if (again.m_bMerge) {
        m_doc.RunMerge(again.m_bIgnoreWhiteSpace, again.m_strPredecessor, again.m_strFirst,
                       again.m_strSecond);
    } else {
        m_doc.RunDiff(again.m_bIgnoreWhiteSpace, again.m_strFirst, again.m_strSecond);
    }
    m_pView->verticalScrollBar()->setValue(top);
    m_pView->horizontalScrollBar()->setValue(left);
}

void CMainFrame::OnNewListing() {
    // The files of the listing now shown are the ones to watch; a notice about the
    // files of the one before is no longer true.
    const CQuorlexDoc::SComparison& last = m_doc.LastComparison();
    QStringList files;
    if (last.m_bValid) {
        if (last.m_bMerge) {
            files << QFile::decodeName(QByteArray::fromStdString(last.m_strPredecessor));
        }
        files << QFile::decodeName(QByteArray::fromStdString(last.m_strFirst))
              << QFile::decodeName(QByteArray::fromStdString(last.m_strSecond));
    }
    m_pWatcher->Watch(files);
    m_pChangedLabel->clear();
    m_pChangedLabel->hide();
}

void CMainFrame::OnSourceChanged() {
    QStringList names;
    for (const QString& file : m_pWatcher->ChangedFiles()) {
        names << QFileInfo(file).fileName();
    }
    m_pChangedLabel->setText("Changed on disk: " + names.join(", ") +
                             ". Reload (F5) compares again.");
    m_pChangedLabel->setToolTip(m_pWatcher->ChangedFiles().join('\n'));
    // The status bar draws a widget shown during a message over that message; the change
    // is the newer news, so the message (a save's, a prompt's) makes way for it.
    m_bButtonPrompt = false;
    statusBar()->clearMessage();
    m_pChangedLabel->show();
}

void CMainFrame::OnCommand(int id) {
    if (!m_bEditMode && m_pView->OnCommand(id)) {
        SyncCommandStates();
        return;
    }
    if (m_bEditMode && EditViewCommand(id)) {
        return;
    }
    if (DocumentCommand(id) || FrameCommand(id)) {
        SyncCommandStates();
        return;
    }
    if (m_appCommands) {
        m_appCommands(id);
    }
    SyncCommandStates();
}

bool CMainFrame::DocumentCommand(int id) {
    switch (id) {
    case ID_DIFF:
        // Asked before the dialog: a new listing would replace the unsaved one.
        if (SaveModified()) {
            m_doc.OnDiff();
        }
        return true;
    case ID_MERGE:
        if (SaveModified()) {
            m_doc.OnMerge();
        }
        return true;
    case ID_FILE_RELOAD:
        OnReload();
        return true;
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        SaveResult(id);
        return true;
    case ID_SETUP:
        m_doc.OnSetup();
        return true;
    default:
        return false;
    }
}

bool CMainFrame::EditViewCommand(int id) {
    switch (id) {
    case ID_EDIT_UNDO:
        m_pEditView->undo();
        return true;
    case ID_EDIT_REDO:
        m_pEditView->redo();
        return true;
    case ID_EDIT_CUT:
        m_pEditView->cut();
        return true;
    case ID_EDIT_COPY:
        m_pEditView->copy();
        return true;
    case ID_EDIT_PASTE:
        m_pEditView->paste();
        return true;
    case ID_EDIT_CLEAR:
        m_pEditView->textCursor().removeSelectedText();
        return true;
    case ID_EDIT_FIND:
        OnFind();
        return true;
    default:
        return false;
    }
}

bool CMainFrame::FrameCommand(int id) {
    switch (id) {
    case ID_SAVE_EDITS:
        if (m_bEditMode) {
            OnSaveEdits();
        }
        return true;
    case ID_DISCARD_EDITS:
        if (m_bEditMode) {
            OnDiscardEdits();
        }
        return true;
    case ID_HELP_INDEX:
    case ID_DEFAULT_HELP:
        ShowHelpWindow("index");
        return true;
    case ID_HELP:
        // Help for the task at hand: editing in edit mode, the listing otherwise.
        ShowHelpWindow(m_bEditMode ? HelpTopicForCommand(ID_SAVE_EDITS) : QString("index"));
        return true;
    case ID_HELP_USING:
        ShowHelpWindow("using");
        return true;
    case ID_CONTEXT_HELP:
        QWhatsThis::enterWhatsThisMode();
        return true;
    case ID_VIEW_TOOLBAR:
        m_pToolBar->setVisible(m_pToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(statusBar()->isHidden());
        return true;
    case ID_APP_EXIT:
        close();
        return true;
    default:
        return false;
    }
}

void CMainFrame::SyncCommandStates() {
    Action(ID_COLOR_BY_TYPE)->setText(m_pView->ColorByType() ? "Color By Source" : "Color By Type");
    Action(ID_SHOW_EXCLUSIONS)->setChecked(m_pView->ShowExclusions());
    Action(ID_MARK_CHANGES)->setChecked(m_pView->MarkChanges());
    Action(ID_VIEW_TOOLBAR)->setChecked(!m_pToolBar->isHidden());
    Action(ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    Action(ID_EDIT_UNDO)->setEnabled(m_bEditMode || m_doc.CanUndo());
    Action(ID_EDIT_REDO)->setEnabled(m_bEditMode || m_doc.CanRedo());
}

void CMainFrame::SetDocumentTitle(const QString& title) {
    m_strTitle = title;
    setWindowTitle(QString::fromLatin1(kAppTitle) + " - " + title);
}

void CMainFrame::CreateEditView() {
    m_pEditView = new CEditView;
    m_pEditView->setObjectName("EditView");
    m_pEditView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pEditView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pEditView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pEditView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The selection stays visible while the editor has no focus.
    QPalette palette = m_pEditView->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_pEditView->setPalette(palette);
    m_pPane->addWidget(m_pEditView);
}

void CMainFrame::EnterEditMode(const std::string& text) {
    if (!m_pEditView) {
        CreateEditView();
    }
    // The tab spacing may have changed in the Setup dialog since the last entry.
    QFontMetricsF metrics(m_pEditView->font());
    m_pEditView->setTabStopDistance(metrics.horizontalAdvance(QLatin1Char('x')) *
                                    std::max(1, m_doc.Settings().m_nTabSpace));

    QString decoded;
    DecodeLineForDisplay(text.data(), text.size(), decoded);
    m_bEditLatin1 = decoded.toUtf8() != QByteArray::fromStdString(text);
    decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_pEditView->setPlainText(decoded);
    m_pEditView->document()->setModified(false);

    m_bEditMode = true;
    menuBar()->clear();
    for (QMenu* menu : m_editMenus) {
        menuBar()->addMenu(menu);
    }
    SetEditToolbar();
    m_pPane->setCurrentWidget(m_pEditView);
    m_pEditView->setFocus();
}

void CMainFrame::LeaveEditMode() {
    m_bEditMode = false;
    menuBar()->clear();
    for (QMenu* menu : m_normalMenus) {
        menuBar()->addMenu(menu);
    }
    SetNormalToolbar();
    m_pPane->setCurrentWidget(m_pView);
    m_pView->setFocus();
    SyncCommandStates();
}

void CMainFrame::OnSaveEdits() {
    // The raw text keeps no-break spaces as they are; only paragraph ends become LF.
    QString text = m_pEditView->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    const QByteArray bytes = m_bEditLatin1 ? text.toLatin1() : text.toUtf8();
    m_pEditView->document()->setModified(false);
    m_pView->ApplyEdits(bytes.toStdString());
    LeaveEditMode();
}

void CMainFrame::OnDiscardEdits() {
    m_pEditView->document()->setModified(false);
    LeaveEditMode();
}

bool CMainFrame::SaveModified() {
    const bool editPending = m_bEditMode && m_pEditView && m_pEditView->document()->isModified();
    // A listing never changed since it was built or last saved asks nothing.
    if (!editPending && !m_doc.IsModified()) {
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle),
                    "Save Changes to " + m_strTitle + "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName("SaveQuestion");
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes) {
        // The pending edit goes into the listing first, so that the saved result holds
        // it; then the result is written (Save As when it has no file yet). Only a
        // result that reached its file lets the caller go on.
        if (editPending) {
            OnSaveEdits();
        }
        return SaveResult(ID_FILE_SAVE);
    }
    if (answer == QMessageBox::No) {
        if (editPending) {
            OnDiscardEdits();
        }
        return true;
    }
    // Cancel, or the box closed some other way: everything stays as it was.
    return false;
}

bool CMainFrame::SaveResult(int id) {
    const bool written = id == ID_FILE_SAVE_AS ? m_doc.OnFileSaveAs() : m_doc.OnFileSave();
    if (written) {
        // Where the result went, since Save names no file and Save As may have been
        // given a folder other than the one the user thinks of.
        QString message = "Merge result saved to " +
                          QFile::decodeName(QByteArray::fromStdString(m_doc.OutputFile()));
        // A merge tool's caller takes the result as resolved only with none of these.
        const int untouched = CountUntouchedConflicts(m_doc.Listing());
        if (untouched > 0) {
            message += untouched == 1
                           ? QString("; 1 conflict is left untouched")
                           : QString("; %1 conflicts are left untouched").arg(untouched);
        }
        statusBar()->showMessage(message);
    }
    return written;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (SaveModified()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainFrame::OnFind() {
    bool ok = false;
    QString what =
        QInputDialog::getText(this, "Find", "Find what:", QLineEdit::Normal, m_strFind, &ok);
    if (!ok || what.isEmpty()) {
        return;
    }
    m_strFind = what;
    if (m_pEditView->find(what)) {
        return;
    }
    // Go round from the top once.
    QTextCursor cursor = m_pEditView->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_pEditView->setTextCursor(cursor);
    if (!m_pEditView->find(what)) {
        QApplication::beep();
    }
}
