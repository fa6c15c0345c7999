#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CFileInfoBar;
class CQuorlexDoc;
class CQuorlexView;
class CSourceWatcher;
class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QStackedWidget;
class QToolBar;
class QToolButton;

// The program's window: menus, toolbar, file-information bar, the comparison view as its
// pane and the status bar. In edit mode a plain text editor takes the view's place, with
// its own menus and a two-button toolbar.
//
// Commands carry their numbers. Each goes first to the comparison view (in normal mode),
// then to the edit view (in edit mode), then to the document, the frame and the
// application.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    using CommandHandler = std::function<bool(int id)>;

    CMainFrame(CQuorlexDoc& doc, CommandHandler appCommands);
    ~CMainFrame() override;

    CQuorlexView* View() const { return m_pView; }
    CFileInfoBar* InfoBar() const { return m_pInfoBar; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QPlainTextEdit* EditView() const { return m_pEditView; }
    bool InEditMode() const { return m_bEditMode; }
    QAction* Action(int id) const;
    const std::vector<QMenu*>& NormalMenus() const { return m_normalMenus; }
    const std::vector<QMenu*>& EditMenus() const { return m_editMenus; }
    QLabel* IdleLabel() const { return m_pIdleLabel; }

    void OnCommand(int id);
    // Two or three dropped files: the Diff or the Merge dialog with their names filled in.
    void OnDropFiles(const std::vector<std::string>& names);
    // The local files a drop carries when they are two or three; empty otherwise.
    static std::vector<std::string> DroppedFiles(const QMimeData* data);

    void EnterEditMode(const std::string& text);
    void LeaveEditMode();
    void SetNormalToolbar();
    void SetEditToolbar();
    void OnSaveEdits();
    void OnDiscardEdits();

    // "Quorlex Windows Application - " and the document's title.
    void SetDocumentTitle(const QString& title);
    QString DocumentTitle() const { return m_strTitle; }
    // The question before unsaved work would be lost (closing, New, Open, Diff, Merge,
    // Reload): asked only when the listing changed since it was built or last saved, or an
    // edit is pending. Yes applies a pending edit and saves the merge result (Save As when
    // it has no file yet) and is true only when the result was written; No drops a
    // pending edit and is true; Cancel is false and changes nothing.
    bool SaveModified();
    // Save (ID_FILE_SAVE) or Save As (ID_FILE_SAVE_AS), with the status bar naming the
    // file written; true when it was.
    bool SaveResult(int id);
    // Runs the comparison of the listing again, after the question above.
    void OnReload();
    // The document built a new listing.
    void OnNewListing();
    QLabel* ChangedNotice() const { return m_pChangedLabel; }

    // The state of Caps Lock, Num Lock and Scroll Lock into the status bar.
    void UpdateIndicators();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddAction(QMenu* menu, int id, const char* text, const char* prompt);
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();
    bool ToolbarButtonEvent(QToolButton* button, QEvent* event);
    void ClearButtonPrompt();
    void CreateEditView();
    bool DocumentCommand(int id);
    bool EditViewCommand(int id);
    bool FrameCommand(int id);
    void SyncCommandStates();
    void OnFind();
    void OnSourceChanged();

    CQuorlexDoc& m_doc;
    CommandHandler m_appCommands;

    CQuorlexView* m_pView = nullptr;
    CFileInfoBar* m_pInfoBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QStackedWidget* m_pPane = nullptr;
    QPlainTextEdit* m_pEditView = nullptr;
    QLabel* m_pIdleLabel = nullptr;
    QLabel* m_pChangedLabel = nullptr;
    CSourceWatcher* m_pWatcher = nullptr;
    QLabel* m_pIndicators[3] = {nullptr, nullptr, nullptr};
    bool m_lockState[3] = {false, false, false};

    std::map<int, QAction*> m_actions;
    std::vector<QMenu*> m_normalMenus;
    std::vector<QMenu*> m_editMenus;
    bool m_bEditMode = false;
    bool m_bButtonPrompt = false; // a held toolbar button's prompt is in the status bar
    // The edit text came as Latin-1 (some line was not UTF-8) and goes back as Latin-1,
    // so that bytes the user did not touch come back unchanged.
    bool m_bEditLatin1 = false;
    QString m_strTitle;
    QString m_strFind;
};
