#pragma once

#include <QWidget>

#include <map>

class QLineEdit;

// The bar under the toolbar that names the compared files and gives the counts of the
// last comparison: five read-only fields, their labels and the legend of the letters
// the listing draws in its margin.
class CFileInfoBar : public QWidget {
    Q_OBJECT
public:
    static const char* const kLegend;

    explicit CFileInfoBar(QWidget* parent = nullptr);

    // Field ids: IDC_FIRST_FILE ... IDC_PREDECESSOR.
    void SetField(int id, const QString& text);
    QString Field(int id) const;
    QLineEdit* FieldEdit(int id) const;

private:
    std::map<int, QLineEdit*> m_fields;
};
