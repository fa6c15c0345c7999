/*
 * Lets the user pick a fixed-pitch font by family, style and size, with a sample line that follows
 * the choice. The widgets themselves hold the state: selectedFont builds the font from them each
 * time, for the sample as for a caller. A new family refills the styles, then the sizes, then
 * renews the sample; a size picked in the list goes through the edit box, whose text is the one
 * size that counts. setCurrentFont sets off the same signals from outside.
 */
#include "FontChooserDlg.h"

#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <cmath>

CFontChooserDlg::CFontChooserDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Font");
    m_pFamilies = new QListWidget(this);
    m_pFamilies->setObjectName("families");
    m_pFamilies->addItems(FixedPitchFamilies());
    m_pStyles = new QListWidget(this);
    m_pStyles->setObjectName("styles");
    m_pSize = new QLineEdit(this);
    m_pSize->setObjectName("size");
    // The validator limits typing only; setText passes it by, and an empty box is still possible,
    // which selectedFont has to allow for.
    m_pSize->setValidator(new QDoubleValidator(1, 512, 1, m_pSize));
    m_pSizes = new QListWidget(this);
    m_pSizes->setObjectName("sizes");
    m_pSample = new QLineEdit("AaBbYyZz 0123 iiWW", this);
    m_pSample->setObjectName("sample");
    m_pSample->setReadOnly(true);
    m_pSample->setFocusPolicy(Qt::NoFocus);

    auto* grid = new QGridLayout;
    const auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy); // the letter after '&' moves the focus there
        return l;
    };
    grid->addWidget(label("&Font:", m_pFamilies), 0, 0);
    grid->addWidget(label("Font st&yle:", m_pStyles), 0, 1);
    grid->addWidget(label("&Size:", m_pSize), 0, 2);
    grid->addWidget(m_pFamilies, 1, 0, 2, 1);
    grid->addWidget(m_pStyles, 1, 1, 2, 1);
    grid->addWidget(m_pSize, 1, 2);
    grid->addWidget(m_pSizes, 2, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("Sample:", this));
    layout->addWidget(m_pSample);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pFamilies, &QListWidget::currentRowChanged, this, [this] {
        // The sample comes last so that it sees the new family's style.
        ShowStyles();
        ShowSizes();
        ShowSample();
    });
    connect(m_pStyles, &QListWidget::currentRowChanged, this, [this] { ShowSample(); });
    connect(m_pSizes, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // Clearing the list can report an empty text, which must not wipe the size box.
        if (!text.isEmpty() && text != m_pSize->text()) {
            m_pSize->setText(text);
        }
    });
    connect(m_pSize, &QLineEdit::textChanged, this, [this] { ShowSample(); });
    if (m_pFamilies->count() > 0) {
        // Done after the connections, as this signal fills the styles and sizes for the first
        // time.
        m_pFamilies->setCurrentRow(0);
    }
    m_pSize->setText("10");
}

bool CFontChooserDlg::IsFixedPitch(const QString& family) {
    QFont font(family);
    font.setPixelSize(20);
    // A face without the letters would be measured through a fallback face.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('i'));
    if (advance <= 0) {
        return false;
    }
    // Equal advances of a narrow, two wide, a digit and a blank character stand for the whole
    // face: 12 for i and 12 for W passes, 5 and 19 fails.
    for (const QChar c : {QLatin1Char('W'), QLatin1Char('m'), QLatin1Char('0'), QLatin1Char(' ')}) {
        if (std::abs(metrics.horizontalAdvance(c) - advance) > 0.01) {
            return false;
        }
    }
    return true;
}

QStringList CFontChooserDlg::FixedPitchFamilies() {
    QStringList fixed;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family) && IsFixedPitch(family)) {
            fixed << family;
        }
    }
    return fixed;
}

void CFontChooserDlg::ShowStyles() {
    const QString keep = m_pStyles->currentItem() ? m_pStyles->currentItem()->text() : QString();
    m_pStyles->clear();
    const QListWidgetItem* family = m_pFamilies->currentItem();
    if (!family) {
        return;
    }
    const QStringList styles = QFontDatabase::styles(family->text());
    m_pStyles->addItems(styles);
    // The style kept from the family before, else the upright one of normal weight.
    int row = styles.indexOf(keep);
    for (int n = 0; row < 0 && n < styles.size(); ++n) {
        const QFont font = QFontDatabase::font(family->text(), styles[n], 10);
        if (font.style() == QFont::StyleNormal && font.weight() == QFont::Normal) {
            row = n;
        }
    }
    // With "Bold" kept, the styles "Regular" and "Bold" give row 1; when neither rule finds a row,
    // -1 becomes 0, the first style.
    m_pStyles->setCurrentRow(std::max(row, 0));
}

void CFontChooserDlg::ShowSizes() {
    // A size typed by hand outlives the refilling, even if no list entry matches it.
    const QString keep = m_pSize->text();
    m_pSizes->clear();
    for (const int size : QFontDatabase::standardSizes()) {
        m_pSizes->addItem(QString::number(size));
    }
    m_pSize->setText(keep);
}

void CFontChooserDlg::ShowSample() {
    m_pSample->setFont(selectedFont());
}

void CFontChooserDlg::setCurrentFont(const QFont& font) {
    // The family goes first, since its change refills the styles searched below. Both searches
    // ignore case, and a name not found leaves the selection alone.
    const QList<QListWidgetItem*> family = m_pFamilies->findItems(font.family(), Qt::MatchFixedString);
    if (!family.isEmpty()) {
        m_pFamilies->setCurrentItem(family.front());
    }
    const QString style = QFontDatabase::styleString(font);
    const QList<QListWidgetItem*> styles = m_pStyles->findItems(style, Qt::MatchFixedString);
    if (!styles.isEmpty()) {
        m_pStyles->setCurrentItem(styles.front());
    }
    // A font sized in pixels reports -1 here, and the box keeps its number.
    if (font.pointSizeF() > 0) {
        m_pSize->setText(QString::number(font.pointSizeF()));
    }
}

QFont CFontChooserDlg::selectedFont() const {
    const QListWidgetItem* family = m_pFamilies->currentItem();
    const QListWidgetItem* style = m_pStyles->currentItem();
    const double points = m_pSize->text().toDouble();
    QFont font = family ? QFontDatabase::font(family->text(), style ? style->text() : QString(),
                                              std::max(1, static_cast<int>(points)))
                        : QFont();
    // The database call takes whole points, so 9.5 is asked for as 9 and set exactly here; the 0
    // from an empty box is skipped, and the font keeps the size it was made with.
    if (points > 0) {
        font.setPointSizeF(points);
    }
    return font;
}
