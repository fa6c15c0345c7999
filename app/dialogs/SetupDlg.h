#pragma once

#include "Profile.h"
#include "ProfileRules.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFont>

#include <functional>
#include <string>

class CQuorlexDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The outer size of the main window, read and set. Without these the Setup dialog uses
// the top-level window of its parent.
struct CMainWindowSizeOps {
    std::function<void(int& height, int& width)> get;
    std::function<void(int width, int height)> resize;
};

// One of the nine colour buttons: nothing but its working colour.
class CColorButton : public QAbstractButton {
    Q_OBJECT
public:
    CColorButton(int id, QWidget* parent) : QAbstractButton(parent), m_nId(id) {}
    int Id() const { return m_nId; }
    void SetColor(std::uint32_t color);
    std::uint32_t Color() const { return m_crColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nId;
    std::uint32_t m_crColor = 0;
};

// "QUORLEX Setup": the listing font, the nine colours, tab spacing, window size, the
// temporary directory and the two tuning values of the difference engine. The dialog
// works on its own copy; Apply hands it to the document and the main window, Save also
// writes the profile, Restore and Cancel put back what was in force when it opened.
class CSetupDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    enum : int {
        IDC_FONT_NAME = 1023,
        IDC_CHOOSE_FONT = 1029,
        IDC_TAB_SPACING = 1033,
        IDC_HEIGHT = 1034,
        IDC_LINE_WINDOW = 1035,
        IDC_WIDTH = 1036,
        IDC_TEMP_DIR = 1037,
        IDC_APPLY = 1038,
        IDC_FONT_SIZE = 1039,
        IDC_RESTORE = 1040,
        IDC_SAVE = 1041,
        IDC_REREAD = 1042,
        IDC_COLOR_BACKGROUND = 1043,
        IDC_COLOR_EXCLUDED = 1044,
        IDC_COLOR_DELETED = 1045,
        IDC_COLOR_ADDED = 1046,
        IDC_COLOR_CHANGEFROM = 1047,
        IDC_COLOR_CHANGETO = 1048,
        IDC_COLOR_EDITED = 1049,
        IDC_COLOR_SELECTED = 1050,
        IDC_COLOR_TEXT = 1053,
        IDC_WORK_HARDER = 1054,
        IDC_LINE_ENDS = 1055,
        IDC_REFINE = 1056,
    };

    // The values the dialog works on; also the shape of the copy taken when it opens.
    struct SFields {
        std::string m_strFontName; // "(default)": no custom font
        int m_nFontSize = 0;
        int m_nHeight = 0;
        int m_nWidth = 0;
        std::string m_strTempDir;
        std::string m_strTabSpacing;
        std::string m_strLineWindow;
        bool m_bWorkHarder = false;
        bool m_bRefine = false;
        ELineEnds m_lineEnds = ELineEnds::CrLf;
        CColorSet m_crColors{};
        bool operator==(const SFields&) const = default;
    };

    // The profile is what Save writes and "Reread .INI" reads.
    CSetupDlg(CQuorlexDoc& doc, CProfile profile, QWidget* parent = nullptr,
              CMainWindowSizeOps windowSize = {});

    // Fills the dialog from the document and the main window, runs it modally and, when
    // it ends with OK, applies the values. Returns QDialog::Accepted or Rejected.
    int RunSetupDialog();

    // The buttons.
    void OnChooseFont();
    void ChooseButtonColor(int id);
    void OnApply();
    void OnRestore() { RestoreSettings(); }
    void OnSave() { SaveSettings(); }
    void OnReread() { RereadProfile(); }
    void accept() override; // OK: stays open when a box is refused
    void reject() override; // Cancel, Escape and the close button: restore, then close

    const SFields& Fields() const { return m_fields; }
    const SFields& OnOpen() const { return m_onOpen; }
    QWidget* Control(int id) const;

    // A whole number typed into a box: blanks and tabs around one optionally signed
    // decimal number within -32768..32767; "-0" and anything else is refused.
    static bool TakeWholeNumber(const QString& text, int& value);
    // The size a chosen font gives the Size box: whole points, the fraction dropped.
    static int FontSizeFromChooser(const QFont& font);

private:
    void ShowFields();
    bool TakeFields();
    void ApplySettings();
    void RestoreSettings();
    void SaveSettings();
    void RereadProfile();
    void RepaintAll();
    void GetMainWindowSize(int& height, int& width) const;
    void ResizeMainWindow(int width, int height);

    CQuorlexDoc& m_doc;
    CProfile m_profile;
    CMainWindowSizeOps m_windowSize;
    SFields m_fields;
    SFields m_onOpen;

    QLineEdit* m_pFontName = nullptr;
    QLineEdit* m_pFontSize = nullptr;
    QPushButton* m_pChoose = nullptr;
    QComboBox* m_pTabSpacing = nullptr;
    QLineEdit* m_pHeight = nullptr;
    QLineEdit* m_pWidth = nullptr;
    QLineEdit* m_pTempDir = nullptr;
    QComboBox* m_pLineWindow = nullptr;
    QCheckBox* m_pWorkHarder = nullptr;
    QCheckBox* m_pRefine = nullptr;
    QComboBox* m_pLineEnds = nullptr;
    CColorButton* m_pColorButtons[CI_COUNT] = {};
};
