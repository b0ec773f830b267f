/*
 * Narrows a spin box to its arrows by hiding its own edit, and writes each changed value as text
 * into the associated edit.
 */
#include "foundation/UpDown.h"

#include <QLineEdit>

TUpDown::TUpDown(QWidget *Parent, QLineEdit *Associate)
    : QSpinBox(Parent)
    , FAssociate(Associate)
{
    setFixedWidth(22);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    lineEdit()->setVisible(false);
    if (FAssociate) {
        FAssociate->setReadOnly(true);
        connect(this, &QSpinBox::valueChanged, this,
                [this](int Value) { FAssociate->setText(QString::number(Value)); });
    }
}
