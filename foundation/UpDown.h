// An up-down control: the two arrows of a spin box, whose number is shown by an associated read-only edit (or,
// without one, by whatever the owner shows beside it).
#pragma once

#include <QSpinBox>

class QLineEdit;

class TUpDown : public QSpinBox {
    Q_OBJECT
public:
    explicit TUpDown(QWidget *Parent, QLineEdit *Associate = nullptr);
    QLineEdit *Associate() const { return FAssociate; }

private:
    QLineEdit *FAssociate;
};
