/*
 * Builds a modal dialog from a list of variable names and turns the choice into an SFlowOptions.
 * Both boxes offer the same list, and a change in either runs UpdateOk, which enables OK only for
 * two different names. Options reads the widgets as they stand without checking the pair, so its
 * result is sure to hold two different names only after an accept.
 */
#include "VelocityChooser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CVelocityChooserDlg::CVelocityChooserDlg(QWidget* parent, const QString& fileName, const QStringList& candidates,
                                         int levels)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Choose the velocity"));
    setModal(true);
    auto* intro = new QLabel(
        QStringLiteral("%1 holds no velocity pair Kelvane can tell by its names. Choose the variables of the "
                       "velocity's x and y components.")
            .arg(fileName),
        this);
    intro->setWordWrap(true);
    u_ = new QComboBox(this);
    u_->setObjectName("u");
    v_ = new QComboBox(this);
    v_->setObjectName("v");
    u_->addItems(candidates);
    v_->addItems(candidates);
    // Filling a box selects its first entry, so v moves on to the second. With a single candidate
    // both stay equal and OK remains disabled.
    if (candidates.size() >= 2) v_->setCurrentIndex(1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("x component (u):"), u_);
    form->addRow(QStringLiteral("y component (v):"), v_);
    // With 5 levels the box runs from 0 to 4. With 0 level_ stays null, which Options relies on.
    if (levels > 0) {
        level_ = new QSpinBox(this);
        level_->setObjectName("level");
        level_->setRange(0, levels - 1);
        form->addRow(QStringLiteral("Level (0 ... %1):").arg(levels - 1), level_);
    }
    problem_ = new QLabel(this);
    problem_->setObjectName("problem");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only once problem_ and ok_ are set, because UpdateOk dereferences both.
    connect(u_, &QComboBox::currentIndexChanged, this, [this] { UpdateOk(); });
    connect(v_, &QComboBox::currentIndexChanged, this, [this] { UpdateOk(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    // Filling the boxes came before the connections, so the starting state has to be set here.
    UpdateOk();
}

// The two components must be two variables.
void CVelocityChooserDlg::UpdateOk() {
    // Compared by text, not by index: a name listed twice counts as one variable, and two empty
    // boxes count as the same.
    const bool same = u_->currentText() == v_->currentText();
    ok_->setEnabled(!same && u_->count() > 0);
    problem_->setText(same ? QStringLiteral("Choose two different variables.") : QString());
}

SFlowOptions CVelocityChooserDlg::Options() const {
    SFlowOptions options;
    options.u = u_->currentText().toStdString();
    options.v = v_->currentText().toStdString();
    // -1 stands for no level axis, as 0 is a valid level.
    options.level = level_ != nullptr ? level_->value() : -1;
    return options;
}
