#pragma once
// The small chooser a flow file asks for when it holds velocity candidates but no pair that could
// be taken on its own (a NetCDF file with variables of other names): the two variables and, for data
// with a level axis, the level.

#include <QDialog>
#include <QStringList>

#include "FlowSource.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class CVelocityChooserDlg : public QDialog {
    Q_OBJECT
public:
    // `candidates` in the file's order; the first two are proposed. `levels` 0 hides the level.
    CVelocityChooserDlg(QWidget* parent, const QString& fileName, const QStringList& candidates, int levels);
    SFlowOptions Options() const;

private:
    void UpdateOk();

    QComboBox* u_ = nullptr;
    QComboBox* v_ = nullptr;
    QSpinBox* level_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* ok_ = nullptr;
};
