/*
 * Drives the setup dialog with keys and clicks and checks what reaches the document, the main
 * window and the ini file. Apart from two tests of static functions, each test builds an
 * SSetupFixture and passes Run() a lambda that works inside the dialog's modal loop, copies what
 * it sees into locals and closes the dialog. The checks stand outside the lambda, because a
 * failing QCOMPARE returns only from the function it is in and would leave the dialog open. An
 * answer to a nested chooser must be queued before the click that opens it, since that click
 * returns only once the chooser has closed.
 */
#include "SetupDlg.h"
#include "FontChooserDlg.h"
#include "ModalHelper.h"
#include "QuorlexDoc.h"
#include "TestHost.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr const char* kMonoFace = "DejaVu Sans Mono";

// A document with its profile, a main window of 700 x 600 and a host that records.
struct SSetupFixture {
    // With empty ini no file is written, so a test can tell from the file's absence that nothing
    // was saved. With docReadsProfile false the document gets a null profile and starts from its
    // own defaults, while the dialog can still read the file. That lets a test make the two
    // disagree.
    explicit SSetupFixture(const QByteArray& ini = {}, bool docReadsProfile = true) {
        iniPath = dir.filePath("QUORLEX.INI").toStdString();
        if (!ini.isEmpty()) {
            QFile file(QString::fromStdString(iniPath));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(ini);
            }
        }
        profile = std::make_unique<CProfile>(iniPath);
        doc = std::make_unique<CQuorlexDoc>(host, docReadsProfile ? profile.get() : nullptr);
        doc->ReadColors(0);
        // The window is shown before it is sized because its frame margins are known only once it
        // is on screen, and SetOuterSize subtracts them.
        window.show();
        SetOuterSize(700, 600);
    }

    // resize() sets the area inside the frame, while the tests compare sizes with the frame
    // included. With a frame adding 4 to the width and 30 to the height, 700 x 600 becomes
    // resize(696, 570).
    void SetOuterSize(int width, int height) {
        const QSize frame = window.frameGeometry().size() - window.size();
        window.resize(width - frame.width(), height - frame.height());
    }
    QSize OuterSize() const { return window.frameGeometry().size(); }

    // The answer is queued first because RunSetupDialog() blocks until the dialog closes. The
    // lambda has to close the dialog itself, or WhenModal fails the test after its timeout. The
    // dialog is a local, so pointers to it or its controls must not be kept after Run() returns.
    int Run(std::function<void(CSetupDlg*)> act) {
        WhenModal<CSetupDlg>(std::move(act));
        CSetupDlg dlg(*doc, CProfile(iniPath), &window);
        return dlg.RunSetupDialog();
    }

    // The default text tells a key that is absent from one stored with an empty value.
    std::string Ini(const char* section, const char* key) const {
        return profile->GetString(section, key, "<missing>");
    }
    // A file that does not exist or cannot be opened reads as "<missing>", which differs from the
    // empty result of an empty file.
    QByteArray IniBytes() const {
        QFile file(QString::fromStdString(iniPath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Members are destroyed in reverse order, so this order matters: the document goes before the
    // profile and host it was given, and the directory goes last, after everything that works with
    // a file in it.
    QTemporaryDir dir;
    std::string iniPath;
    CTestHost host;
    std::unique_ptr<CProfile> profile;
    std::unique_ptr<CQuorlexDoc> doc;
    QWidget window;
};

// Gives null for a control that is neither a line edit nor an editable combo. Type() and TextOf()
// use the result unchecked, so they may be called only with ids of text boxes and editable combos.
QLineEdit* EditOf(CSetupDlg* d, int id) {
    QWidget* w = d->Control(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->lineEdit();
    }
    return qobject_cast<QLineEdit*>(w);
}

// Replaces the text of a box or combo by typing.
void Type(CSetupDlg* d, int id, const QString& text) {
    QLineEdit* edit = EditOf(d, id);
    edit->setFocus();
    // Selecting and deleting comes before typing because keyClicks sends nothing for an empty
    // text. The delete alone is what empties the box in the "empty" row of refusedHeight.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString TextOf(CSetupDlg* d, int id) {
    return EditOf(d, id)->text();
}

void Click(CSetupDlg* d, int id) {
    QTest::mouseClick(d->Control(id), Qt::LeftButton);
}

// The colour is captured by value because the lambda runs from a timer after this function has
// returned.
void AnswerColor(const QColor& color) {
    WhenModal<QColorDialog>([color](QColorDialog* chooser) {
        chooser->setCurrentColor(color);
        chooser->accept();
    });
}

// What the font chooser offered when it was answered.
struct SChooserSeen {
    QStringList families;
    QStringList checkBoxes; // the texts of any check boxes (effects)
};

// Face and size are captured by value, but seen is a bare pointer: the object it points to must
// live until the chooser has been answered. The lists are filled before the chooser is accepted,
// while its widgets show what was offered.
void AnswerFont(const QString& face, double points, SChooserSeen* seen = nullptr) {
    WhenModal<CFontChooserDlg>([face, points, seen](CFontChooserDlg* chooser) {
        if (seen) {
            for (int row = 0; row < chooser->FamilyList()->count(); ++row) {
                seen->families << chooser->FamilyList()->item(row)->text();
            }
            for (const QCheckBox* box : chooser->findChildren<QCheckBox*>()) {
                seen->checkBoxes << box->text();
            }
        }
        QFont font(face);
        font.setPointSizeF(points);
        chooser->setCurrentFont(font);
        chooser->accept();
    });
}

// Samples the centre of the widget as it is drawn, so it suits controls filled with one flat
// colour. The centre is taken from the image's own size, which stays right when the screen scaling
// makes the image larger than the widget.
QColor PixelOf(QWidget* w) {
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The stored colour has red in the low byte, then green, then blue: 0x030201 becomes QColor(1, 2,
// 3).
QColor ToQColor(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The id of the control that holds the focus (a combo's edit field counts as the combo).
int FocusId() {
    // Climbs from the focused widget to the first one whose object name starts with "id" and reads
    // the number behind it, so "id1029" gives 1029. The climb is needed because the edit field
    // inside a combo holds the focus, not the combo. With no focus or no such name the result is
    // 0.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->objectName().startsWith("id")) {
            return w->objectName().mid(2).toInt();
        }
    }
    return 0;
}

} // namespace

class CSetupDlgTest : public QObject {
    Q_OBJECT

private slots:
    // What the dialog shows when it opens, where the focus is, and where Tab goes.
    void opening() {
        // There is no ini file here, so the dialog opens on the document's defaults and the
        // fixture's window size.
        SSetupFixture f;
        QStringList texts;
        QStringList labels;
        QList<int> chain;
        QList<int> withoutWhatsThis;
        int comboIndexTab = -1;
        int comboIndexLine = -1;
        bool nameEditable = true;
        bool sizeEnabled = true;
        QString title;
        f.Run([&](CSetupDlg* d) {
            title = d->windowTitle();
            for (int id : {CSetupDlg::IDC_FONT_NAME, CSetupDlg::IDC_FONT_SIZE,
                           CSetupDlg::IDC_HEIGHT, CSetupDlg::IDC_WIDTH, CSetupDlg::IDC_TEMP_DIR,
                           CSetupDlg::IDC_TAB_SPACING, CSetupDlg::IDC_LINE_WINDOW}) {
                texts << TextOf(d, id);
            }
            comboIndexTab =
                qobject_cast<QComboBox*>(d->Control(CSetupDlg::IDC_TAB_SPACING))->currentIndex();
            comboIndexLine =
                qobject_cast<QComboBox*>(d->Control(CSetupDlg::IDC_LINE_WINDOW))->currentIndex();
            nameEditable = d->Control(CSetupDlg::IDC_FONT_NAME)->isEnabled();
            sizeEnabled = d->Control(CSetupDlg::IDC_FONT_SIZE)->isEnabled();
            for (QLabel* l : d->findChildren<QLabel*>()) {
                labels << l->text();
            }
            for (QGroupBox* g : d->findChildren<QGroupBox*>()) {
                labels << g->title();
            }
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
                if (!b->text().isEmpty()) {
                    labels << b->text();
                }
            }
            // 1 and 2 are the OK and Cancel buttons, which other tests click by these numbers. An
            // id without a control is listed too, so a removed control fails the test and is not
            // dereferenced.
            for (int id : {1, 2, 1023, 1029, 1033, 1034, 1035, 1036, 1037, 1038, 1040, 1041,
                           1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 1053, 1054,
                           1055, 1056}) {
                if (!d->Control(id) || d->Control(id)->whatsThis().isEmpty()) {
                    withoutWhatsThis << id;
                }
            }
            // The focus is noted before each Tab. There are eight stops, so the ninth entry must
            // be the first stop again, which proves that the chain closes.
            for (int i = 0; i < 9; ++i) {
                chain << FocusId();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            d->reject();
        });
        QCOMPARE(title, QString("QUORLEX Setup"));
        QCOMPARE(withoutWhatsThis, QList<int>{});
        // The values follow the id list above: name, size, height, width, temp directory, tab
        // spacing, line window. 600 and 700 are the main window's outer size from the fixture, and
        // "(default)" with "0" is how a document without a set font is shown.
        QCOMPARE(texts, (QStringList{"(default)", "0", "600", "700", "c:\\tmp", "8", "250"}));
        // Indexes count from 0, so 8 is the eighth entry of the tab list and 250 the second of the
        // line window list. This shows that the values are selected entries and not just text in
        // the edit field.
        QCOMPARE(comboIndexTab, 7);
        QCOMPARE(comboIndexLine, 1);
        QVERIFY(!nameEditable && !sizeEnabled);
        const QStringList expectedLabels{"Name:",
                                         "Size:",
                                         "Tab Spacing:",
                                         "Window Size:",
                                         "Height:",
                                         "Width:",
                                         "Temp Directory:",
                                         "Line Window:",
                                         "background:",
                                         "normal text:",
                                         "excluded text:",
                                         "first/deleted text:",
                                         "second/added text:",
                                         "both/changed text:",
                                         "changed-to text:",
                                         "edited text:",
                                         "selected text:",
                                         "(click on color to select)",
                                         "Font",
                                         "Colors",
                                         "Misc",
                                         "Diff Engine",
                                         "OK",
                                         "Cancel",
                                         "Apply",
                                         "Restore",
                                         "Save",
                                         "Reread .INI",
                                         "Choose...",
                                         "Work Harder (but slower):",
                                         "Refine Moved Blocks:"};
        // Only presence is checked: further labels do not fail the test, and the order in the list
        // has no meaning.
        for (const QString& label : expectedLabels) {
            QVERIFY2(labels.contains(label), qPrintable(label));
        }
        QCOMPARE(chain, (QList<int>{CSetupDlg::IDC_CHOOSE_FONT, CSetupDlg::IDC_TAB_SPACING,
                                    CSetupDlg::IDC_HEIGHT, CSetupDlg::IDC_WIDTH,
                                    CSetupDlg::IDC_TEMP_DIR, CSetupDlg::IDC_LINE_WINDOW,
                                    CSetupDlg::IDC_WORK_HARDER, CSetupDlg::IDC_REFINE,
                                    CSetupDlg::IDC_CHOOSE_FONT}));
    }

    // Qt Test runs tabSpacing() once for each row, so every row gets its own fixture and ini file.
    // The rows show that the limits 1 to 8 apply to the value in use, while the file gets the
    // number as it was read.
    void tabSpacing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("applied");
        QTest::addColumn<QString>("saved");
        QTest::newRow("12 is limited to 8, saved as typed") << "12" << 8 << "12";
        QTest::newRow("0 gives 1") << "0" << 1 << "0";
        // Text without leading digits reads as 0. That is what Save writes, while the document
        // uses the minimum of 1.
        QTest::newRow("abc gives 1") << "abc" << 1 << "0";
        QTest::newRow("3 as typed") << "3" << 3 << "3";
        QTest::newRow("12abc reads as 12") << "12abc" << 8 << "12";
        // 40000 does not fit in 16 signed bits and becomes 40000 - 65536 = -25536. This negative
        // number is saved as it is and raised to 1 for use.
        QTest::newRow("40000 wraps to 16 bits") << "40000" << 1 << "-25536";
    }

    void tabSpacing() {
        QFETCH(QString, typed);
        QFETCH(int, applied);
        QFETCH(QString, saved);
        SSetupFixture f;
        int afterApply = 0;
        int afterSave = 0;
        f.Run([&](CSetupDlg* d) {
            Type(d, CSetupDlg::IDC_TAB_SPACING, typed);
            Click(d, CSetupDlg::IDC_APPLY);
            afterApply = f.doc->Settings().m_nTabSpace;
            Click(d, CSetupDlg::IDC_SAVE);
            afterSave = f.doc->Settings().m_nTabSpace;
            d->reject();
        });
        QCOMPARE(afterApply, applied);
        QCOMPARE(afterSave, applied);
        QCOMPARE(QString::fromStdString(f.Ini("Main", "Tabspace")), saved);
        // Cancel put back what was in force.
        QCOMPARE(f.doc->Settings().m_nTabSpace, 8);
        // Odd text in this box is read as far as it goes, without a message. Height differs: it
        // refuses such text, as refusedHeight shows.
        QVERIFY(f.host.m_messages.empty());
    }

    void lineWindow_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("used");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("rereadIndex"); // -1: not an entry of the list
        // The used value has a minimum of 100, but the file keeps the 50. Reread then shows 50,
        // which the list does not contain, hence index -1.
        QTest::newRow("50 is used as 100, saved as 50") << "50" << 100 << "50" << -1;
        QTest::newRow("10000 has no upper limit") << "10000" << 10000 << "10000" << 4;
        QTest::newRow("a word gives 100, saved as 0") << "many" << 100 << "0" << -1;
    }

    void lineWindow() {
        QFETCH(QString, typed);
        QFETCH(int, used);
        QFETCH(QString, saved);
        QFETCH(int, rereadIndex);
        SSetupFixture f;
        int docValue = 0;
        QString reread;
        // Starts at -2 because findText returns -1 for "not found". A lambda that never ran can
        // then not pass for that result.
        int index = -2;
        f.Run([&](CSetupDlg* d) {
            Type(d, CSetupDlg::IDC_LINE_WINDOW, typed);
            // Apply is not clicked: Save alone already hands the value to the document, which the
            // next line reads.
            Click(d, CSetupDlg::IDC_SAVE);
            docValue = f.doc->Settings().m_nLineWindow;
            // A different text is typed first, so that the saved value can come back into the box
            // only through Reread.
            Type(d, CSetupDlg::IDC_LINE_WINDOW, "777");
            Click(d, CSetupDlg::IDC_REREAD);
            reread = TextOf(d, CSetupDlg::IDC_LINE_WINDOW);
            index = qobject_cast<QComboBox*>(d->Control(CSetupDlg::IDC_LINE_WINDOW))
                        ->findText(reread, Qt::MatchExactly);
            d->reject();
        });
        QCOMPARE(docValue, used);
        QCOMPARE(QString::fromStdString(f.Ini("Diff", "LineWindow")), saved);
        QCOMPARE(reread, saved);
        QCOMPARE(index, rereadIndex);
        // Closing with reject() puts the document back to 250 even though Save has run. The file
        // keeps the saved value.
        QCOMPARE(f.doc->Settings().m_nLineWindow, 250);
    }

    // Height 50: the window becomes 100 high, the box keeps 50, Save writes 100.
    void smallWindowSize() {
        SSetupFixture f;
        QSize afterApply;
        QString heightBox;
        f.Run([&](CSetupDlg* d) {
            Type(d, CSetupDlg::IDC_HEIGHT, "50");
            // -3 is a valid whole number, so the box accepts it. It is the window size that is
            // then raised to 100.
            Type(d, CSetupDlg::IDC_WIDTH, "-3");
            Click(d, CSetupDlg::IDC_APPLY);
            afterApply = f.OuterSize();
            heightBox = TextOf(d, CSetupDlg::IDC_HEIGHT);
            Click(d, CSetupDlg::IDC_SAVE);
            // OK is clicked while the boxes still hold 50 and -3. The window must stay at 100 x
            // 100, so the minimum holds on this path as well.
            QTest::mouseClick(d->Control(1), Qt::LeftButton);
        });
        QCOMPARE(afterApply, QSize(100, 100));
        QCOMPARE(heightBox, QString("50"));
        QCOMPARE(f.Ini("Window", "Height"), std::string("100"));
        QCOMPARE(f.Ini("Window", "Width"), std::string("100"));
        QCOMPARE(f.OuterSize(), QSize(100, 100));
    }

    void refusedHeight_data() {
        QTest::addColumn<QString>("height");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("minus zero") << "-0";
        // The tab spacing box wraps this same number to 16 bits. Here it is refused.
        QTest::newRow("beyond 16 bits") << "40000";
        QTest::newRow("two numbers") << "1 2";
    }

    // A refused Height stops the transfer there: it and every later box keep their
    // fields, which Apply then uses; OK keeps the dialog open.
    void refusedHeight() {
        QFETCH(QString, height);
        SSetupFixture f;
        int focus = 0;
        QString selected;
        bool openAfterOk = false;
        std::vector<std::string> messagesAfterApply;
        bool applied = false;
        SSetupFixture* fx = &f;
        const int result = f.Run([&](CSetupDlg* d) {
            // Height gets the bad text and the other boxes get valid new values. If the transfer
            // went on past Height, at least one of them would show up in the comparison after
            // Apply.
            Type(d, CSetupDlg::IDC_HEIGHT, height);
            Type(d, CSetupDlg::IDC_WIDTH, "640");
            Type(d, CSetupDlg::IDC_TEMP_DIR, "/elsewhere");
            Type(d, CSetupDlg::IDC_TAB_SPACING, "3");
            Type(d, CSetupDlg::IDC_LINE_WINDOW, "500");
            QTest::mouseClick(d->Control(CSetupDlg::IDC_WORK_HARDER), Qt::LeftButton);
            Click(d, CSetupDlg::IDC_APPLY);
            // Copied now because the click on OK below adds a second message.
            messagesAfterApply = fx->host.m_messages;
            // Compares with the starting values and not with the typed ones. This has to be read
            // before reject(), which would restore the old values and hide a wrong transfer.
            applied = fx->doc->Settings().m_nTabSpace == 8 && fx->doc->Settings().m_nLineWindow == 250 &&
                      !fx->doc->Settings().m_bWorkHarder && fx->doc->Settings().m_strTempDir == "c:\\tmp" &&
                      fx->OuterSize() == QSize(700, 600);
            // Focus and selection are read before OK is clicked, so they show what the refusal
            // after Apply did: it returns to the Height box and selects the whole refused text.
            focus = FocusId();
            selected = EditOf(d, CSetupDlg::IDC_HEIGHT)->selectedText();
            QTest::mouseClick(d->Control(1), Qt::LeftButton);
            openAfterOk = d->isVisible();
            d->reject();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(messagesAfterApply, std::vector<std::string>{"Please enter an integer."});
        // One message comes from Apply and one from OK, so each attempt reports the refusal once.
        QCOMPARE(f.host.m_messages.size(), std::size_t(2));
        QCOMPARE(focus, int(CSetupDlg::IDC_HEIGHT));
        QCOMPARE(selected, height);
        QVERIFY(openAfterOk);
        // What Apply used: the fields as they were (nothing from Height on was taken).
        QVERIFY(applied);
    }

    // The accepted range is that of 16 signed bits, -32768 to 32767. Blanks and tabs around the
    // number and a leading sign are allowed, anything else beside the digits is not.
    void wholeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "120" << true << 120;
        QTest::newRow("blanks and tabs around") << " \t120\t " << true << 120;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("minus") << "-32768" << true << -32768;
        QTest::newRow("largest") << "32767" << true << 32767;
        QTest::newRow("too large") << "32768" << false << 0;
        QTest::newRow("too small") << "-32769" << false << 0;
        // Minus zero is refused although plain "0" is taken, so a parser that simply converts the
        // text would fail this row.
        QTest::newRow("minus zero") << "-0" << false << 0;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("trailing letters") << "12abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        // Length alone is no reason to refuse: leading zeros do not count, and this text is 12.
        // The next row has a value too large even for 64 bits and must be refused, not wrapped
        // into range.
        QTest::newRow("long digits") << "00000000000000000000012" << true << 12;
        QTest::newRow("very long number") << "99999999999999999999999" << false << 0;
    }

    void wholeNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(int, value);
        // -99 is the expected value of no row. A refused text must leave the output as it was, so
        // the caller's field keeps its old value.
        int got = -99;
        QCOMPARE(CSetupDlg::TakeWholeNumber(text, got), taken);
        if (taken) {
            QCOMPARE(got, value);
        } else {
            QCOMPARE(got, -99);
        }
    }

    void applyThenCancel_data() {
        QTest::addColumn<int>("how"); // 0 Cancel button, 1 Escape, 2 the close button
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close button") << 2;
    }

    // Everything Apply handed over is undone by Cancel, however the dialog is cancelled.
    void applyThenCancel() {
        QFETCH(int, how);
        SSetupFixture f;
        // A copy taken before the dialog opens, to compare with after the cancel.
        const CColorSet colors = f.doc->GetColors();
        bool appliedAll = false;
        QColor buttonAfterChoice;
        QColor buttonAfterCancel;
        const int result = f.Run([&](CSetupDlg* d) {
            AnswerColor(QColor(1, 2, 3));
            Click(d, CSetupDlg::IDC_COLOR_BACKGROUND);
            buttonAfterChoice = PixelOf(d->Control(CSetupDlg::IDC_COLOR_BACKGROUND));
            AnswerFont(kMonoFace, 11);
            Click(d, CSetupDlg::IDC_CHOOSE_FONT);
            Type(d, CSetupDlg::IDC_TAB_SPACING, "4");
            Type(d, CSetupDlg::IDC_LINE_WINDOW, "1000");
            QTest::mouseClick(d->Control(CSetupDlg::IDC_WORK_HARDER), Qt::LeftButton);
            Type(d, CSetupDlg::IDC_TEMP_DIR, "/var/x");
            Type(d, CSetupDlg::IDC_HEIGHT, "300");
            Type(d, CSetupDlg::IDC_WIDTH, "400");
            Click(d, CSetupDlg::IDC_APPLY);
            // The terms are gathered into one flag because they must be read while the dialog is
            // open, before the cancel undoes them. Each expected value differs from its starting
            // value, so a setting that Apply left out makes the flag false.
            appliedAll = f.doc->Settings().m_crColors[CI_BACKGROUND] == 0x030201 && f.doc->Settings().m_bFontSet &&
                         f.doc->Settings().m_strFontName == kMonoFace && f.doc->Settings().m_nFontSize == 11 &&
                         f.doc->Settings().m_nTabSpace == 4 && f.doc->Settings().m_nLineWindow == 1000 &&
                         f.doc->Settings().m_bWorkHarder && f.doc->Settings().m_strTempDir == "/var/x" &&
                         f.OuterSize() == QSize(400, 300);
            // The three ways must come to the same end. QDialog itself turns Escape and the
            // closing of a visible dialog into reject(), so the undoing has to hang on that and
            // not on the Cancel button's click alone.
            switch (how) {
            case 0:
                Click(d, 2);
                break;
            case 1:
                QTest::keyClick(d, Qt::Key_Escape);
                break;
            default:
                d->close();
                break;
            }
            // The dialog is closed by now but still exists until Run() returns, and grab() also
            // draws hidden widgets. The button must show the old colour again, so the cancel
            // resets the dialog's own colours as well as the document's.
            buttonAfterCancel = PixelOf(d->Control(CSetupDlg::IDC_COLOR_BACKGROUND));
            if (d->isVisible()) {
                d->done(QDialog::Accepted); // not cancelled: let the checks below fail
            }
        });
        QVERIFY(appliedAll);
        QCOMPARE(buttonAfterChoice, QColor(1, 2, 3));
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(f.doc->GetColors() == colors);
        QCOMPARE(buttonAfterCancel, ToQColor(colors[CI_BACKGROUND]));
        QVERIFY(!f.doc->Settings().m_bFontSet);
        QCOMPARE(f.doc->Settings().m_nTabSpace, 8);
        QCOMPARE(f.doc->Settings().m_nLineWindow, 250);
        QVERIFY(!f.doc->Settings().m_bWorkHarder);
        QCOMPARE(f.doc->Settings().m_strTempDir, std::string("c:\\tmp"));
        QCOMPARE(f.OuterSize(), QSize(700, 600));
        // Nothing was saved.
        QCOMPARE(f.IniBytes(), QByteArray("<missing>"));
    }

    // OK takes the boxes and applies them after the dialog has closed.
    void okApplies() {
        SSetupFixture f;
        int tabWhileOpen = 0;
        const int result = f.Run([&](CSetupDlg* d) {
            Type(d, CSetupDlg::IDC_TAB_SPACING, "5");
            tabWhileOpen = f.doc->Settings().m_nTabSpace;
            // Return in an edit field presses the dialog's default button, so this also shows that
            // OK is the default. If it did not close the dialog, the next lines reject it and the
            // result check fails.
            QTest::keyClick(EditOf(d, CSetupDlg::IDC_HEIGHT), Qt::Key_Return);
            if (d->isVisible()) {
                d->reject();
            }
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(tabWhileOpen, 8);
        QCOMPARE(f.doc->Settings().m_nTabSpace, 5);
        QVERIFY(!f.host.m_hints.empty());
        QCOMPARE(f.host.m_hints.back(), 0);
    }

    // The Refine box: off by default, OK applies it to the document, Save stores it, and
    // Reread shows what the profile holds.
    void refineBox() {
        SSetupFixture f;
        bool shownOff = false;
        const int result = f.Run([&](CSetupDlg* d) {
            shownOff = !qobject_cast<QCheckBox*>(d->Control(CSetupDlg::IDC_REFINE))->isChecked();
            QTest::mouseClick(d->Control(CSetupDlg::IDC_REFINE), Qt::LeftButton);
            Click(d, CSetupDlg::IDC_SAVE);
            QTest::mouseClick(d->Control(1), Qt::LeftButton);
        });
        QVERIFY(shownOff);
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(f.doc->Settings().m_bRefine);
        QCOMPARE(f.Ini("Diff", "Refine"), std::string("true"));

        // The document starts without the profile, so its Refine is off while the file says Yes. A
        // tick after Reread can then come only from the file. "Yes" is read as true, although Save
        // writes "true".
        SSetupFixture g("[Diff]\nRefine=Yes\n", false);
        bool ticked = false;
        g.Run([&](CSetupDlg* d) {
            Click(d, CSetupDlg::IDC_REREAD);
            ticked = qobject_cast<QCheckBox*>(d->Control(CSetupDlg::IDC_REFINE))->isChecked();
            d->reject();
        });
        QVERIFY(ticked);
        QVERIFY2(!g.doc->Settings().m_bRefine, "Reread changes only the dialog");
    }

    void saveFontKeys_data() {
        QTest::addColumn<bool>("chooseFont");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("size");
        // With "(default)" in the name box, Save writes the other sections but leaves Name and
        // Size alone, so Courier and 12 survive.
        QTest::newRow("(default) keeps the stored Font keys") << false << "Courier"
                                                              << "12";
        QTest::newRow("a chosen font is written") << true << kMonoFace << "9";
    }

    void saveFontKeys() {
        QFETCH(bool, chooseFont);
        QFETCH(QString, name);
        QFETCH(QString, size);
        // The document was started without the profile's font, so the dialog shows
        // "(default)" while the profile still names Courier.
        SSetupFixture f("[Font]\r\nName=Courier\r\nSize=12\r\n", false);
        QString shownName;
        f.Run([&](CSetupDlg* d) {
            shownName = TextOf(d, CSetupDlg::IDC_FONT_NAME);
            if (chooseFont) {
                AnswerFont(kMonoFace, 9);
                Click(d, CSetupDlg::IDC_CHOOSE_FONT);
            }
            Click(d, CSetupDlg::IDC_SAVE);
            d->reject();
        });
        QCOMPARE(shownName, QString("(default)"));
        QCOMPARE(QString::fromStdString(f.Ini("Font", "Name")), name);
        QCOMPARE(QString::fromStdString(f.Ini("Font", "Size")), size);
        // The rest of the settings in their order, after the Font section.
        const QByteArray bytes = f.IniBytes();
        // The window size comes from the fixture, the other values from the document's defaults.
        // The colour numbers are decimal: 15132390 is 0xE6E6E6, a light grey, and 16777215 is
        // 0xFFFFFF, white.
        const QList<QByteArray> keys{"[Font]",
                                     "[Colors]",
                                     "Background=15132390",
                                     "Selected=16777215",
                                     "[Main]",
                                     "Tabspace=8",
                                     "TempDir=c:\\tmp",
                                     "[Window]",
                                     "Height=600",
                                     "Width=700",
                                     "[Diff]",
                                     "WorkHarder=false",
                                     "LineWindow=250"};
        qsizetype at = 0;
        for (const QByteArray& key : keys) {
            // Each search starts at the previous hit, so a key that stands too early in the file
            // is not found. Keys between the listed ones are allowed.
            const qsizetype found = bytes.indexOf(key, at);
            QVERIFY2(found >= 0, key.constData());
            at = found;
        }
    }

    void reread_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("shown"); // name, size, height, width, tab, line, temp
        QTest::addColumn<bool>("workHarder");
        QTest::newRow("no Window keys leave the size boxes")
            << QByteArray("[Main]\nTabspace=5\n")
            << QStringList{"(default)", "0", "600", "700", "5", "250", "c:\\tmp"} << false;
        // A height without a usable width is not taken by itself: 0 counts like a missing key, and
        // both boxes keep the window's present size.
        QTest::newRow("one Window key of 0 leaves them too")
            << QByteArray("[Window]\nHeight=300\nWidth=0\n")
            << QStringList{"(default)", "0", "600", "700", "8", "250", "c:\\tmp"} << false;
        // The line window is shown as the 40 in the file, although the document would use 100.
        // Reread shows stored values without applying the limits.
        QTest::newRow("both Window keys replace them")
            << QByteArray("[Window]\nHeight=300\nWidth=400\n[Diff]\nWorkHarder=Yes\n"
                          "LineWindow=40\n[Main]\nTempDir=/t\n[Font]\nName=Foo\nSize=13\n")
            << QStringList{"Foo", "13", "300", "400", "8", "40", "/t"} << true;
    }

    // "Reread .INI" fills the dialog from the profile and hands nothing to the document
    // or the window.
    void reread() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, shown);
        QFETCH(bool, workHarder);
        // The fixture is built before the file is written, so the document holds the defaults and
        // only the file has the new values.
        SSetupFixture f;
        QFile file(QString::fromStdString(f.iniPath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        // QFile buffers what is written. Closing it puts the whole text on disk before the dialog
        // reads the file.
        file.close();
        QStringList got;
        bool ticked = false;
        bool docUntouched = false;
        f.Run([&](CSetupDlg* d) {
            Click(d, CSetupDlg::IDC_REREAD);
            for (int id : {CSetupDlg::IDC_FONT_NAME, CSetupDlg::IDC_FONT_SIZE,
                           CSetupDlg::IDC_HEIGHT, CSetupDlg::IDC_WIDTH, CSetupDlg::IDC_TAB_SPACING,
                           CSetupDlg::IDC_LINE_WINDOW, CSetupDlg::IDC_TEMP_DIR}) {
                got << TextOf(d, id);
            }
            ticked = qobject_cast<QCheckBox*>(d->Control(CSetupDlg::IDC_WORK_HARDER))->isChecked();
            // Read before reject(), because the cancel restores the document and would cover up a
            // change made by Reread.
            docUntouched = f.doc->Settings().m_nTabSpace == 8 && f.doc->Settings().m_nLineWindow == 250 &&
                           !f.doc->Settings().m_bFontSet && !f.doc->Settings().m_bWorkHarder &&
                           f.OuterSize() == QSize(700, 600);
            d->reject();
        });
        QCOMPARE(got, shown);
        QCOMPARE(ticked, workHarder);
        QVERIFY(docUntouched);
    }

    void fontSizeFromChooser_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("size");
        QTest::newRow("9.5 drops the half") << 9.5 << 9;
        QTest::newRow("whole") << 12.0 << 12;
        // The size is rounded to tenths first and then cut to whole points: 10.94 becomes 10.9 and
        // gives 10, while 10.96 in the next row becomes 11.0 and gives 11.
        QTest::newRow("just below a whole point") << 10.94 << 10;
        QTest::newRow("tenths round first") << 10.96 << 11;
        QTest::newRow("below one point") << 0.5 << 0;
    }

    // Qt's own chooser offers whole sizes only; a platform chooser may give fractions.
    void fontSizeFromChooser() {
        QFETCH(double, points);
        QFETCH(int, size);
        QFont font(kMonoFace);
        font.setPointSizeF(points);
        QCOMPARE(CSetupDlg::FontSizeFromChooser(font), size);
    }

    // The chosen face and size go into the boxes; the font reaches the document only
    // with Apply.
    void fontChooser() {
        SSetupFixture f;
        SChooserSeen seen;
        QStringList shown;
        bool docUntouched = false;
        std::vector<std::string> fontsAfterApply;
        f.Run([&](CSetupDlg* d) {
            AnswerFont(kMonoFace, 9, &seen);
            Click(d, CSetupDlg::IDC_CHOOSE_FONT);
            shown << TextOf(d, CSetupDlg::IDC_FONT_NAME) << TextOf(d, CSetupDlg::IDC_FONT_SIZE);
            // Read between the choice and Apply, the only moment at which a font handed over too
            // early would show.
            docUntouched = !f.doc->Settings().m_bFontSet && f.host.m_fonts.empty();
            Click(d, CSetupDlg::IDC_APPLY);
            fontsAfterApply = f.host.m_fonts;
            d->reject();
        });
        // Fixed-pitch faces only, measured: the proportional faces installed beside the
        // fixed-pitch one are not offered. No effects.
        QVERIFY(seen.families.contains(kMonoFace));
        QVERIFY(!seen.families.contains("DejaVu Sans"));
        QVERIFY(!seen.families.contains("DejaVu Serif"));
        QVERIFY(seen.checkBoxes.isEmpty());
        QCOMPARE(shown, (QStringList{kMonoFace, "9"}));
        QVERIFY(docUntouched);
        // The host notes each font it is asked for as face/size. The fixture has no ini file and
        // so no font at the start, which leaves the one made by Apply as the only entry.
        QCOMPARE(fontsAfterApply, std::vector<std::string>{std::string(kMonoFace) + "/9"});
    }

    // Each colour button is painted with its working colour, and a choice changes that
    // button's colour only.
    void colorButtons() {
        SSetupFixture f;
        const CColorSet colors = f.doc->GetColors();
        QList<QColor> before;
        QList<QColor> after;
        CColorSet fieldsAfter{};
        // Entry i must be the button of colour index i, because the loop at the end uses the same
        // index for the buttons, the document's colours and the dialog's fields.
        const int ids[CI_COUNT] = {CSetupDlg::IDC_COLOR_BACKGROUND, CSetupDlg::IDC_COLOR_TEXT,
                                   CSetupDlg::IDC_COLOR_EXCLUDED,   CSetupDlg::IDC_COLOR_DELETED,
                                   CSetupDlg::IDC_COLOR_ADDED,      CSetupDlg::IDC_COLOR_CHANGEFROM,
                                   CSetupDlg::IDC_COLOR_CHANGETO,   CSetupDlg::IDC_COLOR_EDITED,
                                   CSetupDlg::IDC_COLOR_SELECTED};
        f.Run([&](CSetupDlg* d) {
            for (int id : ids) {
                before << PixelOf(d->Control(id));
            }
            AnswerColor(QColor(10, 20, 30));
            Click(d, CSetupDlg::IDC_COLOR_TEXT);
            for (int id : ids) {
                after << PixelOf(d->Control(id));
            }
            // The working colours are copied before reject(), since a cancel sets them back.
            fieldsAfter = d->Fields().m_crColors;
            d->reject();
        });
        for (int i = 0; i < CI_COUNT; ++i) {
            QCOMPARE(before[i], ToQColor(colors[std::size_t(i)]));
            if (i == CI_TEXT) {
                QCOMPARE(after[i], QColor(10, 20, 30));
                // Red is in the low byte: 10 + 20 * 256 + 30 * 65536 = 1971210.
                QCOMPARE(fieldsAfter[std::size_t(i)], std::uint32_t(10 + 20 * 256 + 30 * 65536));
            } else {
                QCOMPARE(after[i], before[i]);
                QCOMPARE(fieldsAfter[std::size_t(i)], colors[std::size_t(i)]);
            }
        }
        // The choice was never applied, so the document's colours must be the same as at the
        // start.
        QVERIFY(f.doc->GetColors() == colors);
    }

    // Restore right after opening shows the same values but makes the font again.
    void restoreRemakesTheFont() {
        SSetupFixture f(QByteArray("[Font]\nName=") + kMonoFace + "\nSize=10\n");
        // The profile names a font, so the document has already had it made once while the fixture
        // was built. The comparison at the end counts from this one.
        QCOMPARE(f.host.m_fonts.size(), std::size_t(1));
        bool same = false;
        std::vector<std::string> fonts;
        f.Run([&](CSetupDlg* d) {
            const CSetupDlg::SFields opened = d->Fields();
            Click(d, CSetupDlg::IDC_RESTORE);
            same = d->Fields() == opened && TextOf(d, CSetupDlg::IDC_FONT_NAME) == kMonoFace &&
                   TextOf(d, CSetupDlg::IDC_FONT_SIZE) == "10";
            // Copied before the click on OK, so that fonts made by OK are not counted as the work
            // of Restore.
            fonts = f.host.m_fonts;
            QTest::mouseClick(d->Control(1), Qt::LeftButton);
        });
        QVERIFY(same);
        const std::string font = std::string(kMonoFace) + "/10";
        // The first entry is from the fixture and the second from Restore. They are equal, which
        // shows that Restore makes the font even when nothing has changed.
        QCOMPARE(fonts, (std::vector<std::string>{font, font}));
        QVERIFY(f.doc->Settings().m_bFontSet);
    }
};

QTEST_MAIN(CSetupDlgTest)
#include "SetupDlgTest.moc"
