/*
 * Lets the user change the listing's font and colours, the tab spacing, the window size and the
 * settings of the comparison. Values move between the boxes, m_fields and the document: TakeFields
 * goes from boxes to fields, ApplySettings from fields to document and main window, ShowFields
 * from fields back to boxes. RunSetupDialog fills m_fields from what is in force and keeps a copy
 * in m_onOpen, to which Restore and Cancel return. OK takes the boxes and closes the dialog, and
 * the values are applied after exec() returns. Save applies first and then writes the profile;
 * Reread leaves the document alone.
 */
#include "SetupDlg.h"

#include "FontChooserDlg.h"
#include "QuorlexDoc.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include <cmath>

namespace {

// Stands for the system's font in the name box and in m_fields, with a size of 0 beside it.
// SaveSettings compares against it to decide whether a font is stored.
constexpr const char* kDefaultFontName = "(default)";

struct SColorButtonRow {
    int id;
    const char* label;
    int labelX;
    int y;
    int colorIndex;
};

// Every colour index needs its row here: ShowFields goes through all CI_COUNT buttons, and an
// index left out would have no button to show its colour on.
constexpr SColorButtonRow kColorButtons[CI_COUNT] = {
    {CSetupDlg::IDC_COLOR_BACKGROUND, "background:", 16, 52, CI_BACKGROUND},
    {CSetupDlg::IDC_COLOR_TEXT, "normal text:", 12, 64, CI_TEXT},
    {CSetupDlg::IDC_COLOR_EXCLUDED, "excluded text:", 16, 76, CI_EXCLUDED},
    {CSetupDlg::IDC_COLOR_DELETED, "first/deleted text:", 16, 88, CI_DELETED},
    {CSetupDlg::IDC_COLOR_ADDED, "second/added text:", 12, 100, CI_ADDED},
    {CSetupDlg::IDC_COLOR_CHANGEFROM, "both/changed text:", 12, 112, CI_CHANGEFROM},
    {CSetupDlg::IDC_COLOR_CHANGETO, "changed-to text:", 12, 124, CI_CHANGETO},
    {CSetupDlg::IDC_COLOR_EDITED, "edited text:", 12, 136, CI_EDITED},
    {CSetupDlg::IDC_COLOR_SELECTED, "selected text:", 12, 148, CI_SELECTED},
};

// Dialog units: a quarter of the average character width, an eighth of the height.
struct SUnits {
    double ux;
    double uy;
    QRect operator()(int x, int y, int w, int h) const {
        // Each value is rounded to the nearest pixel on its own: with ux at 1.875, a width of 50
        // units is 93.75 and becomes 94.
        return QRect(static_cast<int>(x * ux + 0.5), static_cast<int>(y * uy + 0.5),
                     static_cast<int>(w * ux + 0.5), static_cast<int>(h * uy + 0.5));
    }
};

// The horizontal base unit is the mean width of the letters, as dialog templates were
// measured; a font's own average width runs narrower and clips the labels.
SUnits UnitsOf(const QFontMetrics& metrics) {
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // There are 52 letters, so dividing by 26 gives twice the mean width; adding 1 and halving
    // then adds half a pixel to the mean. Letters 364 pixels wide in all give 14, then 15, then
    // 7.5, and a horizontal unit of 1.875. A font height of 16 gives a vertical unit of 2.
    return SUnits{(letters / 26.0 + 1.0) / 2.0 / 4.0, metrics.height() / 8.0};
}

// Red is in the lowest byte, then green, then blue: 0x00FF8040 gives red 64, green 128 and blue
// 255. The top byte is ignored.
QColor ToQColor(std::uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// The reverse of ToQColor. The top byte stays 0, so the alpha of a colour is dropped.
std::uint32_t FromQColor(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) |
           static_cast<std::uint32_t>(color.green()) << 8 |
           static_cast<std::uint32_t>(color.blue()) << 16;
}

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Shows combo text: the list entry equal to it, or else the text in the edit field.
void ShowComboText(QComboBox* combo, const std::string& text) {
    const int index = combo->findText(FromStd(text), Qt::MatchExactly);
    // A text that is not in the list leaves the selected entry as it was and shows in the edit
    // field only.
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
    combo->setEditText(FromStd(text));
}

} // namespace

void CColorButton::SetColor(std::uint32_t color) {
    m_crColor = color;
    update();
}

void CColorButton::paintEvent(QPaintEvent*) {
    // The whole button is its colour: no border, focus mark or pressed look.
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_crColor));
}

// Builds the dialog at a fixed size from positions in dialog units. No settings are read here: the
// boxes get their values when RunSetupDialog calls ShowFields.
CSetupDlg::CSetupDlg(CQuorlexDoc& doc, CProfile profile, QWidget* parent,
                     CMainWindowSizeOps windowSize)
    : QDialog(parent), m_doc(doc), m_profile(std::move(profile)),
      m_windowSize(std::move(windowSize)) {
    setWindowTitle("QUORLEX Setup");
    setModal(true);
    const SUnits du = UnitsOf(fontMetrics());
    setFixedSize(du(0, 0, 359, 206).size());

    // Click focus keeps these buttons out of the Tab chain, and without autoDefault a focused
    // button does not take Enter away from OK. The object name is what Control searches for.
    auto button = [this, &du](int id, const char* text, int y) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString("id%1").arg(id));
        b->setGeometry(du(296, y, 50, 14));
        b->setFocusPolicy(Qt::ClickFocus);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* ok = button(1, "OK", 8);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CSetupDlg::accept);
    connect(button(2, "Cancel", 28), &QPushButton::clicked, this, &CSetupDlg::reject);
    connect(button(IDC_APPLY, "Apply", 48), &QPushButton::clicked, this, &CSetupDlg::OnApply);
    connect(button(IDC_RESTORE, "Restore", 68), &QPushButton::clicked, this, &CSetupDlg::OnRestore);
    connect(button(IDC_SAVE, "Save", 88), &QPushButton::clicked, this, &CSetupDlg::OnSave);
    connect(button(IDC_REREAD, "Reread .INI", 108), &QPushButton::clicked, this,
            &CSetupDlg::OnReread);

    auto group = [this](const char* title, QRect r) {
        auto* g = new QGroupBox(title, this);
        g->setGeometry(r);
        // The controls in a group are children of the dialog, not of the box, so the box has to
        // lie below them or it could cover them.
        g->lower();
        return g;
    };
    auto label = [this, &du](const char* text, QRect r, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        // A row as high as the box beside it, so that the texts line up.
        r.setHeight(std::max(r.height(), du(0, 0, 0, 12).height()));
        l->setGeometry(r);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    auto edit = [this, &du](int id, QRect r) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString("id%1").arg(id));
        e->setGeometry(r);
        return e;
    };
    auto combo = [this](int id, QRect r, const QStringList& items) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString("id%1").arg(id));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        // No completion from the list: typed "50" must stay 50, not become 500.
        c->setCompleter(nullptr);
        c->addItems(items);
        // The height in the template includes the open list; the closed box is one row.
        c->setGeometry(r.x(), r.y(), r.width(), c->sizeHint().height());
        return c;
    };

    group("Font", du(8, 4, 280, 32));
    label("Name:", du(17, 16, 24, 12), Qt::AlignRight);
    m_pFontName = edit(IDC_FONT_NAME, du(44, 16, 120, 12));
    m_pFontName->setReadOnly(true);
    m_pFontName->setEnabled(false);
    label("Size:", du(164, 16, 24, 12), Qt::AlignRight);
    m_pFontSize = edit(IDC_FONT_SIZE, du(192, 16, 20, 12));
    m_pFontSize->setEnabled(false);
    // The helper's place and focus policy suit the right-hand column, so both are replaced: this
    // button sits in the Font group, begins the Tab chain and gets the focus when the dialog
    // opens.
    m_pChoose = button(IDC_CHOOSE_FONT, "Choose...", 0);
    m_pChoose->setGeometry(du(228, 16, 50, 14));
    m_pChoose->setFocusPolicy(Qt::StrongFocus);
    connect(m_pChoose, &QPushButton::clicked, this, &CSetupDlg::OnChooseFont);

    group("Colors", du(8, 40, 124, 160));
    for (const SColorButtonRow& row : kColorButtons) {
        // The label ends two units before the button at 80: one that starts at 16 is 62 units wide
        // and stops at 78.
        label(row.label, du(row.labelX, row.y, 80 - row.labelX - 2, 10), Qt::AlignLeft);
        auto* b = new CColorButton(row.id, this);
        b->setObjectName(QString("id%1").arg(row.id));
        b->setGeometry(du(80, row.y, 44, 10));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QAbstractButton::clicked, this, [this, id = row.id] { ChooseButtonColor(id); });
        // Stored by colour index and not by row, because ShowFields matches the buttons to
        // m_crColors by position.
        m_pColorButtons[row.colorIndex] = b;
    }
    label("(click on color to select)", du(16, 184, 108, 11), Qt::AlignHCenter);

    group("Misc", du(140, 40, 148, 92));
    label("Tab Spacing:", du(144, 56, 56, 12), Qt::AlignRight);
    m_pTabSpacing =
        combo(IDC_TAB_SPACING, du(204, 56, 28, 30), {"1", "2", "3", "4", "5", "6", "7", "8"});
    label("Window Size:", du(144, 76, 56, 12), Qt::AlignRight);
    label("Height:", du(204, 76, 24, 8), Qt::AlignRight);
    m_pHeight = edit(IDC_HEIGHT, du(236, 76, 32, 12));
    label("Width:", du(204, 92, 22, 12), Qt::AlignRight);
    m_pWidth = edit(IDC_WIDTH, du(236, 92, 32, 12));
    label("Temp Directory:", du(144, 112, 56, 12), Qt::AlignRight);
    m_pTempDir = edit(IDC_TEMP_DIR, du(204, 112, 76, 13));

    group("Diff Engine", du(140, 136, 148, 64));
    label("Line Window:", du(152, 156, 50, 8), Qt::AlignRight);
    m_pLineWindow =
        combo(IDC_LINE_WINDOW, du(204, 156, 56, 30), {"100", "250", "500", "1000", "10000"});
    m_pWorkHarder = new QCheckBox("Work Harder (but slower):", this);
    m_pWorkHarder->setObjectName(QString("id%1").arg(IDC_WORK_HARDER));
    // The text on the left of the box.
    m_pWorkHarder->setLayoutDirection(Qt::RightToLeft);
    m_pWorkHarder->setGeometry(du(156, 176, 104, 10).adjusted(0, -2, 0, 2));
    m_pRefine = new QCheckBox("Refine Moved Blocks:", this);
    m_pRefine->setObjectName(QString("id%1").arg(IDC_REFINE));
    m_pRefine->setLayoutDirection(Qt::RightToLeft);
    m_pRefine->setGeometry(du(156, 187, 104, 10).adjusted(0, -2, 0, 2));

    // The saved result's line ends, under the buttons: a choice, not a typed value.
    label("Line Ends:", du(296, 136, 50, 8), Qt::AlignLeft);
    m_pLineEnds = new QComboBox(this);
    m_pLineEnds->setObjectName(QString("id%1").arg(IDC_LINE_ENDS));
    // In the order of ELineEnds.
    m_pLineEnds->addItems({"CRLF", "LF", "Source"});
    // Outside the dialog's Tab chain, which stays as it always was.
    m_pLineEnds->setFocusPolicy(Qt::ClickFocus);
    m_pLineEnds->setGeometry(du(296, 148, 50, 12).x(), du(296, 148, 50, 12).y(),
                             du(296, 148, 50, 12).width(), m_pLineEnds->sizeHint().height());

    const std::pair<int, const char*> whatsThis[] = {
        {1, "Uses the values and closes the dialog."},
        {2, "Puts back the settings that were in force when the dialog opened, and closes it."},
        {IDC_APPLY, "Uses the values now; the dialog stays open."},
        {IDC_RESTORE, "Puts back the settings that were in force when the dialog opened."},
        {IDC_SAVE, "Uses the values and stores them in QUORLEX.INI for the next start."},
        {IDC_REREAD, "Loads the values stored in QUORLEX.INI into the dialog."},
        {IDC_FONT_NAME, "The listing font; (default) is the system's fixed-pitch font."},
        {IDC_CHOOSE_FONT, "Chooses a fixed-pitch font for the listing."},
        {IDC_TAB_SPACING, "Characters between tab stops, 1 to 8."},
        {IDC_HEIGHT, "The height of the main window in pixels, at least 100."},
        {IDC_WIDTH, "The width of the main window in pixels, at least 100."},
        {IDC_TEMP_DIR, "A directory kept with the settings."},
        {IDC_LINE_WINDOW, "How far apart, in lines, matching lines may be found; at least 100."},
        {IDC_WORK_HARDER, "Searches harder for a shorter list of differences; slower."},
        {IDC_REFINE, "Searches each change again past the line window, so that blocks moved "
                     "far apart are found."},
        {IDC_LINE_ENDS, "The line ends of the saved merge result: CR LF, LF, or what most "
                        "lines of the compared files end with."},
    };
    // Control finds a widget by the object name it was given above, and its result is used without
    // a test, so each number in the list has to belong to a control that already exists.
    for (const auto& [id, text] : whatsThis) {
        Control(id)->setWhatsThis(text);
    }
    for (CColorButton* b : m_pColorButtons) {
        b->setWhatsThis("Click to choose this colour.");
    }

    // Each call places the second control right after the first, so the pairs have to be given in
    // the order of the chain.
    setTabOrder(m_pChoose, m_pTabSpacing);
    setTabOrder(m_pTabSpacing, m_pHeight);
    setTabOrder(m_pHeight, m_pWidth);
    setTabOrder(m_pWidth, m_pTempDir);
    setTabOrder(m_pTempDir, m_pLineWindow);
    setTabOrder(m_pLineWindow, m_pWorkHarder);
    setTabOrder(m_pWorkHarder, m_pRefine);
}

// Null when no child bears the name made from the number.
QWidget* CSetupDlg::Control(int id) const {
    return findChild<QWidget*>(QString("id%1").arg(id));
}

// Takes a whole number from -32768 to 32767 with an optional sign and blanks around it, and leaves
// value untouched when it refuses. " +12 " gives 12; an empty text, "-", "12a" and "40000" are
// refused.
bool CSetupDlg::TakeWholeNumber(const QString& text, int& value) {
    const std::string s = text.toStdString();
    std::size_t i = 0;
    const auto blank = [&s](std::size_t k) { return s[k] == ' ' || s[k] == '\t'; };
    while (i < s.size() && blank(i)) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        // Tested at every digit, so n cannot overflow however many digits are typed. 32768 itself
        // passes here, because with a minus sign it is still in range.
        if (n > 32768) {
            return false;
        }
    }
    if (i == digits) {
        return false;
    }
    while (i < s.size() && blank(i)) {
        ++i;
    }
    // Refuses text left over after the number, and "-0". The sign decides the limit: -32768
    // passes, 32768 does not.
    if (i != s.size() || (negative && n == 0) || (negative ? n > 32768 : n > 32767)) {
        return false;
    }
    value = static_cast<int>(negative ? -n : n);
    return true;
}

// Uses the caller's function when there is one, else the parent's window with its frame; without a
// parent both are 0. Height comes first here, while ResizeMainWindow takes the width first.
void CSetupDlg::GetMainWindowSize(int& height, int& width) const {
    if (m_windowSize.get) {
        m_windowSize.get(height, width);
        return;
    }
    height = 0;
    width = 0;
    if (QWidget* parent = parentWidget()) {
        const QRect outer = parent->window()->frameGeometry();
        height = outer.height();
        width = outer.width();
    }
}

void CSetupDlg::ResizeMainWindow(int width, int height) {
    if (m_windowSize.resize) {
        m_windowSize.resize(width, height);
        return;
    }
    if (QWidget* parent = parentWidget()) {
        // The sizes are the outer ones; the frame is what the window system adds.
        QWidget* window = parent->window();
        // resize() sets the size without the frame. With a frame of 16 by 39 pixels, 800 by 600
        // leaves 784 by 561 for the window itself; passing the outer size on unchanged would make
        // the window grow each time the size that was read is applied again.
        const QSize frame = window->frameGeometry().size() - window->size();
        window->resize(width - frame.width(), height - frame.height());
    }
}

// Shows what is in force, taken from the document and the main window and not from the profile, so
// settings that were never saved appear as well.
int CSetupDlg::RunSetupDialog() {
    std::string name;
    int size = 0;
    if (m_doc.GetDisplayFont(name, size)) {
        m_fields.m_strFontName = name;
        m_fields.m_nFontSize = size;
    } else {
        m_fields.m_strFontName = kDefaultFontName;
        m_fields.m_nFontSize = 0;
    }
    m_fields.m_crColors = m_doc.GetColors();
    m_fields.m_strTabSpacing = std::to_string(m_doc.Settings().m_nTabSpace);
    GetMainWindowSize(m_fields.m_nHeight, m_fields.m_nWidth);
    m_fields.m_strTempDir = m_doc.Settings().m_strTempDir;
    m_fields.m_strLineWindow = std::to_string(m_doc.Settings().m_nLineWindow);
    m_fields.m_bWorkHarder = m_doc.Settings().m_bWorkHarder;
    m_fields.m_bRefine = m_doc.Settings().m_bRefine;
    m_fields.m_lineEnds = m_doc.LineEnds();
    // Copied before the user can change anything. RestoreSettings returns to this state even after
    // several Applies or a Save.
    m_onOpen = m_fields;

    ShowFields();
    m_pChoose->setFocus(Qt::OtherFocusReason);
    const int result = exec();
    // By now accept() has moved the boxes into m_fields. After a Cancel there is nothing left to
    // do, since reject() has already put the old settings back.
    if (result == QDialog::Accepted) {
        ApplySettings();
    }
    return result;
}

void CSetupDlg::ShowFields() {
    m_pFontName->setText(FromStd(m_fields.m_strFontName));
    m_pFontSize->setText(QString::number(m_fields.m_nFontSize));
    m_pHeight->setText(QString::number(m_fields.m_nHeight));
    m_pWidth->setText(QString::number(m_fields.m_nWidth));
    m_pTempDir->setText(FromStd(m_fields.m_strTempDir));
    ShowComboText(m_pTabSpacing, m_fields.m_strTabSpacing);
    ShowComboText(m_pLineWindow, m_fields.m_strLineWindow);
    m_pWorkHarder->setChecked(m_fields.m_bWorkHarder);
    m_pRefine->setChecked(m_fields.m_bRefine);
    // The index stands for the enum value, and TakeFields casts it back, so the entries of the box
    // and ELineEnds have to keep the same order.
    m_pLineEnds->setCurrentIndex(static_cast<int>(m_fields.m_lineEnds));
    for (int i = 0; i < CI_COUNT; ++i) {
        m_pColorButtons[i]->SetColor(m_fields.m_crColors[static_cast<std::size_t>(i)]);
    }
}

// Returns false at the first number box that is refused, with its text selected for retyping. With
// a bad height, for example, the font name and size are already stored, while the width and all
// that follows are not. Colours are not read here, because ChooseButtonColor writes them to
// m_fields itself.
bool CSetupDlg::TakeFields() {
    // In this order: a refused box stops the transfer, so that it and every later box
    // keep their previous field values.
    m_fields.m_strFontName = m_pFontName->text().toStdString();
    QLineEdit* numbers[] = {m_pFontSize, m_pHeight, m_pWidth};
    int* targets[] = {&m_fields.m_nFontSize, &m_fields.m_nHeight, &m_fields.m_nWidth};
    for (std::size_t i = 0; i < 3; ++i) {
        int value = 0;
        if (!TakeWholeNumber(numbers[i]->text(), value)) {
            m_doc.Host().ShowMessage("Please enter an integer.");
            numbers[i]->setFocus(Qt::OtherFocusReason);
            numbers[i]->selectAll();
            return false;
        }
        *targets[i] = value;
    }
    m_fields.m_strTempDir = m_pTempDir->text().toStdString();
    m_fields.m_strTabSpacing = m_pTabSpacing->currentText().toStdString();
    m_fields.m_strLineWindow = m_pLineWindow->currentText().toStdString();
    m_fields.m_bWorkHarder = m_pWorkHarder->isChecked();
    m_fields.m_bRefine = m_pRefine->isChecked();
    m_fields.m_lineEnds = static_cast<ELineEnds>(m_pLineEnds->currentIndex());
    return true;
}

// Works from m_fields and does not look at the boxes, so anything typed has to go through
// TakeFields first.
void CSetupDlg::ApplySettings() {
    m_doc.SetColors(m_fields.m_crColors);
    m_doc.SetDisplayFont(m_fields.m_strFontName, m_fields.m_nFontSize);
    const int tab = ParseSigned16(m_fields.m_strTabSpacing);
    // Kept between 1 and 8 on the way to the document: 12 becomes 8, and 0 becomes 1. The text in
    // m_fields is not changed by this.
    m_doc.SetTabSpace(tab < 1 ? 1 : tab > 8 ? 8 : tab);
    const int lineWindow = ParseSigned16(m_fields.m_strLineWindow);
    m_doc.SetLineWindow(lineWindow < kMinLineWindow ? kMinLineWindow : lineWindow);
    m_doc.SetWorkHarder(m_fields.m_bWorkHarder);
    m_doc.SetRefine(m_fields.m_bRefine);
    // Set only when changed, so that line ends given on the command line stay in force
    // through an Apply of other settings.
    if (m_fields.m_lineEnds != m_doc.LineEnds()) {
        m_doc.SetLineEnds(m_fields.m_lineEnds);
    }
    // Limited in the fields, not in the boxes: a later Save writes the limited size.
    if (m_fields.m_nHeight < 100) {
        m_fields.m_nHeight = 100;
    }
    if (m_fields.m_nWidth < 100) {
        m_fields.m_nWidth = 100;
    }
    ResizeMainWindow(m_fields.m_nWidth, m_fields.m_nHeight);
    m_doc.SetTempDir(m_fields.m_strTempDir);
    // Comes after the setters, so that views that measure again on this hint find the new font and
    // tab spacing in place.
    m_doc.UpdateAllViews(HINT_REMEASURE);
}

// Brings the state in m_onOpen back into m_fields, the document, the main window and the boxes,
// for the Restore button as well as for Cancel. It does not call WriteProfileSettings, so what
// Save has stored stays in the profile.
void CSetupDlg::RestoreSettings() {
    m_fields.m_crColors = m_onOpen.m_crColors;
    m_doc.SetColors(m_onOpen.m_crColors);
    m_fields.m_strFontName = m_onOpen.m_strFontName;
    m_fields.m_nFontSize = m_onOpen.m_nFontSize;
    m_doc.SetDisplayFont(m_fields.m_strFontName, m_fields.m_nFontSize);
    // What was in force, so without the limits that Apply puts on typed values.
    m_fields.m_strTabSpacing = m_onOpen.m_strTabSpacing;
    m_doc.SetTabSpace(ParseSigned16(m_fields.m_strTabSpacing));
    m_fields.m_strLineWindow = m_onOpen.m_strLineWindow;
    m_doc.SetLineWindow(ParseSigned16(m_fields.m_strLineWindow));
    m_fields.m_bWorkHarder = m_onOpen.m_bWorkHarder;
    m_doc.SetWorkHarder(m_fields.m_bWorkHarder);
    m_fields.m_bRefine = m_onOpen.m_bRefine;
    m_doc.SetRefine(m_fields.m_bRefine);
    m_fields.m_lineEnds = m_onOpen.m_lineEnds;
    if (m_fields.m_lineEnds != m_doc.LineEnds()) {
        m_doc.SetLineEnds(m_fields.m_lineEnds);
    }
    m_fields.m_nHeight = m_onOpen.m_nHeight;
    m_fields.m_nWidth = m_onOpen.m_nWidth;
    ResizeMainWindow(m_fields.m_nWidth, m_fields.m_nHeight);
    m_fields.m_strTempDir = m_onOpen.m_strTempDir;
    m_doc.SetTempDir(m_fields.m_strTempDir);
    m_doc.UpdateAllViews(HINT_REMEASURE);
    // The boxes have to follow the fields: otherwise the next Apply would take the abandoned
    // values from them again.
    ShowFields();
    RepaintAll();
    m_doc.UpdateAllViews(HINT_REMEASURE);
}

// The values are in force before the write is tried, so they stay in use for this run even if the
// profile cannot be written.
void CSetupDlg::SaveSettings() {
    TakeFields();
    ApplySettings();
    CProfileSettings settings;
    // With the system font chosen the Font keys are not written, so a font saved earlier
    // stays in the profile.
    settings.m_bFontSet = m_fields.m_strFontName != kDefaultFontName;
    settings.m_strFontName = m_fields.m_strFontName;
    settings.m_nFontSize = m_fields.m_nFontSize;
    settings.m_crColors = m_fields.m_crColors;
    settings.m_nTabSpace = ParseSigned16(m_fields.m_strTabSpacing);
    settings.m_strTempDir = m_fields.m_strTempDir;
    settings.m_nWindowHeight = m_fields.m_nHeight;
    settings.m_nWindowWidth = m_fields.m_nWidth;
    settings.m_bWorkHarder = m_fields.m_bWorkHarder;
    settings.m_bRefine = m_fields.m_bRefine;
    settings.m_nLineWindow = ParseSigned16(m_fields.m_strLineWindow);
    settings.m_lineEnds = m_fields.m_lineEnds;
    // A failed write is not reported.
    (void)WriteProfileSettings(m_profile, settings);
}

// Replaces the fields and the boxes, typed values included, with what is stored. The document
// keeps its settings until Apply, Save or OK, and Cancel still returns to m_onOpen, not to what
// was read here.
void CSetupDlg::RereadProfile() {
    const CProfileText profile = m_profile.Read(); // every box from one reading
    m_fields.m_strFontName = profile.GetString(kSectionFont, kKeyFontName, "");
    m_fields.m_nFontSize = profile.GetInt(kSectionFont, kKeyFontSize, kDefaultFontSize);
    // A missing or empty name stands for the system's font; the size then becomes 0 even if the
    // profile holds one.
    if (m_fields.m_strFontName.empty()) {
        m_fields.m_strFontName = kDefaultFontName;
        m_fields.m_nFontSize = 0;
    }
    m_fields.m_crColors = ReadProfileColors(profile, m_doc.PaletteSize());
    m_fields.m_strTabSpacing =
        std::to_string(profile.GetInt(kSectionMain, kKeyTabSpace, kDefaultTabSpace));
    // As stored: the lower limit is Apply's business.
    m_fields.m_strLineWindow =
        std::to_string(profile.GetInt(kSectionDiff, kKeyLineWindow, kDefaultLineWindow));
    m_fields.m_bWorkHarder = ReadWorkHarder(profile);
    m_fields.m_bRefine = ReadRefine(profile);
    m_fields.m_lineEnds = ReadLineEnds(profile);
    m_fields.m_strTempDir = profile.GetString(kSectionMain, kKeyTempDir, kDefaultTempDir);
    const int height = profile.GetInt(kSectionWindow, kKeyHeight, 0);
    const int width = profile.GetInt(kSectionWindow, kKeyWidth, 0);
    // Used only as a pair: a stored height of 600 without a width, which reads as 0, leaves both
    // fields as they were.
    if (height > 0 && width > 0) {
        m_fields.m_nHeight = height;
        m_fields.m_nWidth = width;
    }
    ShowFields();
    RepaintAll();
}

// Draws at once, where update() would wait for the event loop.
void CSetupDlg::RepaintAll() {
    repaint();
    for (CColorButton* button : m_pColorButtons) {
        button->repaint();
    }
}

void CSetupDlg::OnApply() {
    // A refused box has shown its message; the fields it did not reach stay as they were.
    TakeFields();
    ApplySettings();
}

// After a refused box the dialog stays open. The values are not applied here; RunSetupDialog does
// that once exec() has returned.
void CSetupDlg::accept() {
    if (!TakeFields()) {
        return;
    }
    QDialog::accept();
}

// QDialog sends Escape and the closing of the window through here too, so these also undo what
// Apply has put in force.
void CSetupDlg::reject() {
    RestoreSettings();
    QDialog::reject();
}

int CSetupDlg::FontSizeFromChooser(const QFont& font) {
    // The size in tenths of a point, then whole points with the fraction dropped.
    const int tenths = static_cast<int>(std::lround(font.pointSizeF() * 10.0));
    return tenths > 0 ? tenths / 10 : 0;
}

void CSetupDlg::OnChooseFont() {
    CFontChooserDlg chooser(this);
    chooser.setObjectName("fontChooser");
    if (chooser.exec() != QDialog::Accepted) {
        return;
    }
    const QFont font = chooser.selectedFont();
    // Fields and boxes are both set, because TakeFields reads the font back from the boxes. The
    // listing keeps its font until the settings are applied.
    m_fields.m_strFontName = font.family().toStdString();
    m_fields.m_nFontSize = FontSizeFromChooser(font);
    // Only the font boxes are shown again: what was typed into the other boxes since the
    // last transfer stays where it is.
    m_pFontName->setText(FromStd(m_fields.m_strFontName));
    m_pFontSize->setText(QString::number(m_fields.m_nFontSize));
}

// Finds the button's row by its number; a number not in the table does nothing. The chosen colour
// goes straight into m_fields and reaches the document with the next ApplySettings, while a
// cancelled chooser changes nothing.
void CSetupDlg::ChooseButtonColor(int id) {
    for (const SColorButtonRow& row : kColorButtons) {
        if (row.id != id) {
            continue;
        }
        QColorDialog chooser(this);
        chooser.setObjectName("colorChooser");
        chooser.setOption(QColorDialog::DontUseNativeDialog);
        if (chooser.exec() != QDialog::Accepted) {
            return;
        }
        const std::uint32_t color = FromQColor(chooser.selectedColor());
        m_fields.m_crColors[static_cast<std::size_t>(row.colorIndex)] = color;
        m_pColorButtons[row.colorIndex]->SetColor(color);
        m_pColorButtons[row.colorIndex]->repaint();
        return;
    }
}
