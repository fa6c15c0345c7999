#include "FileSelectDlg.h"

#include "DialogUnits.h"

#include <algorithm>

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

const char* const kSourceFileFilter = " Any (*.*) | *.* | C Source (*.c) | *.c | C++ Source "
                                      "(*.cpp) | *.cpp | C/C++ header (*.h) | *.h ||";

QStringList NameFiltersFromFilterText(const QString& filterText) {
    // Fields end at '|'; an empty field where a description is due ends the list.
    QStringList fields = filterText.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QString description = fields[i].trimmed();
        QString pattern = fields[i + 1].trimmed();
        if (description.isEmpty()) {
            break;
        }
        // The description carries its own pattern for the eye; Qt reads the pattern from
        // the last parentheses, so that part is replaced by the pattern field.
        const qsizetype open = description.lastIndexOf('(');
        if (open > 0 && description.endsWith(')')) {
            description = description.left(open).trimmed();
        }
        if (pattern == "*.*") {
            pattern = "*";
        }
        filters << description + " (" + pattern + ")";
    }
    return filters;
}

CFileSelectDlg::CFileSelectDlg(const QString& title, int heightUnits,
                               const std::vector<SBoxLayout>& boxes, int checkY, QWidget* parent)
    : QDialog(parent), m_strTitle(title) {
    setWindowTitle(title);
    setModal(true);
    const CDialogUnits du(fontMetrics());
    setFixedSize(du.Size(261, heightUnits));

    m_pOk = new QPushButton("OK", this);
    m_pOk->setObjectName("ok");
    m_pOk->setGeometry(du.Rect(200, 10, 50, 14));
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setObjectName("cancel");
    m_pCancel->setGeometry(du.Rect(200, 30, 50, 14));
    m_pBrowse = new QPushButton("Browse...", this);
    m_pBrowse->setObjectName("browse");
    m_pBrowse->setGeometry(du.Rect(200, 50, 50, 14));
    // The push buttons are no Tab stops; the boxes and the check box are.
    for (QPushButton* button : {m_pOk, m_pCancel, m_pBrowse}) {
        button->setFocusPolicy(Qt::ClickFocus);
        button->setAutoDefault(false);
    }
    m_pOk->setWhatsThis("Starts the comparison with these files.");
    m_pCancel->setWhatsThis("Closes the dialog; nothing changes.");
    m_pBrowse->setWhatsThis("Chooses an existing file for the box you were in last.");
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pBrowse, &QPushButton::clicked, this, &CFileSelectDlg::OnBrowse);

    for (const SBoxLayout& layout : boxes) {
        // The label shares the box's row so that their texts line up.
        auto* label = new QLabel(layout.label, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(du.Rect(10, layout.y, 45, 12));
        auto* box = new QLineEdit(this);
        box->setObjectName(layout.objectName);
        box->setGeometry(du.Rect(60, layout.y, 130, 12));
        box->installEventFilter(this);
        box->setWhatsThis(
            QString("The name of the %1 file.").arg(QString(layout.label).chopped(1).toLower()));
        m_boxes.emplace_back(layout.id, box);
    }
    m_pIgnore = new QCheckBox("Ignore Leading/Trailing Whitespace", this);
    m_pIgnore->setObjectName("ignoreWhiteSpace");
    // The box's designed 128 units are too narrow for its text in most fonts. It grows to
    // its text, but where it shares Browse...'s rows only up to Browse..., since the part
    // lying over the button would take the button's clicks; a text that cannot fit there
    // moves the box below the button, the dialog growing to hold it.
    const QRect designed = du.Rect(60, checkY, 128, 10);
    const QSize hint = m_pIgnore->sizeHint();
    const int height = std::max(designed.height(), hint.height());
    QRect check(designed.topLeft(), QSize(std::max(designed.width(), hint.width()), height));
    const QRect browse = m_pBrowse->geometry();
    const int gap = du.X(4);
    if (check.top() <= browse.bottom() && check.bottom() >= browse.top()) {
        if (check.right() + gap >= browse.left()) {
            if (check.left() + hint.width() + gap < browse.left()) {
                check.setRight(browse.left() - gap - 1);
            } else {
                check.moveTop(browse.bottom() + du.Y(3));
            }
        }
    }
    check.setWidth(std::min(check.width(), width() - du.X(5) - check.left()));
    m_pIgnore->setGeometry(check);
    if (check.bottom() + du.Y(5) > this->height()) {
        setFixedSize(width(), check.bottom() + du.Y(5));
    }
    m_pIgnore->setFocusPolicy(Qt::StrongFocus);
    m_pIgnore->setWhatsThis("Lines that differ only in blanks and tabs at their start or end "
                            "count as equal.");

    QWidget* previous = nullptr;
    for (const auto& [id, box] : m_boxes) {
        if (previous) {
            setTabOrder(previous, box);
        }
        previous = box;
    }
    setTabOrder(previous, m_pIgnore);
}

CFileSelectDlg::~CFileSelectDlg() = default;

QLineEdit* CFileSelectDlg::Box(int id) const {
    for (const auto& [boxId, box] : m_boxes) {
        if (boxId == id) {
            return box;
        }
    }
    return nullptr;
}

QString CFileSelectDlg::FromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string CFileSelectDlg::ToFileName(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

bool CFileSelectDlg::RunBound() {
    ShowFields();
    return exec() == QDialog::Accepted;
}

void CFileSelectDlg::accept() {
    TakeFields();
    QDialog::accept();
}

void CFileSelectDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first box takes the focus, and with it the role of Browse...'s target, even
    // before the window system has activated the dialog.
    QLineEdit* first = m_boxes.front().second;
    first->setFocus(Qt::OtherFocusReason);
    m_nLastEditId = m_boxes.front().first;
}

bool CFileSelectDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (const auto& [id, box] : m_boxes) {
            if (box == watched) {
                m_nLastEditId = id;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CFileSelectDlg::OnBrowse() {
    // What was typed so far goes into the fields first, so that showing them again after
    // the choice keeps it.
    TakeFields();
    if (m_nLastEditId == 0) {
        return;
    }
    if (!m_pFileDlg) {
        m_pFileDlg = std::make_unique<QFileDialog>(nullptr, m_strTitle);
        m_pFileDlg->setObjectName("fileChooser");
        m_pFileDlg->setAcceptMode(QFileDialog::AcceptOpen);
        m_pFileDlg->setFileMode(QFileDialog::ExistingFile);
        // The same chooser everywhere, so that it keeps its directory and last choice.
        m_pFileDlg->setOption(QFileDialog::DontUseNativeDialog);
        m_pFileDlg->setNameFilters(NameFiltersFromFilterText(kSourceFileFilter));
        m_pFileDlg->setWindowModality(Qt::ApplicationModal);
    }
    if (m_pFileDlg->exec() != QDialog::Accepted) {
        return;
    }
    const QStringList chosen = m_pFileDlg->selectedFiles();
    if (chosen.isEmpty()) {
        return;
    }
    // Remembered for the next Browse..., also in a later showing of this dialog.
    m_pFileDlg->selectFile(chosen.front());
    FieldOfBox(m_nLastEditId) = ToFileName(QFileInfo(chosen.front()).absoluteFilePath());
    ShowFields();
}
