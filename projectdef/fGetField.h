// The choice of one field of a DBF table when allowed values are imported from it.
#pragma once

#include <QDialog>
#include <QStringList>

class IMRLanguageManager;
class QLabel;
class QListWidget;
class QPushButton;

class TGetFieldF : public QDialog {
    Q_OBJECT
public:
    explicit TGetFieldF(QWidget *Owner);
    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

    void Localize(IMRLanguageManager *LanguageManager);
    // OK with no row selected focuses the list and keeps the dialog open.
    void btOKClick();
};

// The name of the field picked among Names; empty when the user cancelled. The captions come from the language
// manager when one is given.
QString SelectFieldByDialog(QWidget *Owner, const QStringList &Names, IMRLanguageManager *LanguageManager);
