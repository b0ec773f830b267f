// Small dialogs around categories: choosing the category a subcategory moves to, and asking for a subcategory
// code.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uDataConvertIntf.h"
#include "outside/uMRLanguageIntf.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCategories_;
class TSubcategories_;
class TSubcategory_;

// The name of a category.
class TGetCatF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetCatF(QWidget *Owner);

    QLabel *laName;
    QLineEdit *eName;
    QPushButton *btOK;
    QPushButton *btCancel;
    IMRLanguageManager *LanguageManager = nullptr;

private:
    void btOKClick();
};

// The choice among the subcategories that share a code.
class TGetSubByCodeF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetSubByCodeF(QWidget *Owner);

    QLabel *laSub;
    QListWidget *lbSub;
    QPushButton *btOK;
    QPushButton *btCancel;
    IMRLanguageManager *LanguageManager = nullptr;

private:
    void btOKClick();
};

// The target category of a move: every category but the current one.
class TSelCatF : public TFormEx {
    Q_OBJECT
public:
    explicit TSelCatF(QWidget *Owner);

    QLabel *laCat;
    QListWidget *lbCat;
    QPushButton *btOK;
    QPushButton *btCancel;

    // The categories shown, in the list's order.
    QList<TSubcategories_ *> Shown;

private:
    void btOKClick();
};

// A subcategory code typed by the user.
class TGetNameF : public TFormEx {
    Q_OBJECT
public:
    explicit TGetNameF(QWidget *Owner);

    QLabel *laSub;
    QLineEdit *eSub;
    QPushButton *btOK;
    QPushButton *btCancel;

    TCategories_ *Categories = nullptr;
    qint32 Kind = -1;
    ComPtr<IDataConvertMR> Converter;
    IMRLanguageManager *LanguageManager = nullptr;
    // The converted code after a successful FormCloseQuery.
    qint32 Code = -1;

    // Refuses a text that is no integer ("msBadIntegerValue") and a code no subcategory of the kind has
    // ("msGetSubCodeInvalidCode"), keeping the edit focused with its text selected.
    void FormCloseQuery(bool &CanClose);

private:
    void btOKClick();
    bool Refuse(const QString &Key, const QStringList &Args);
};

// True on OK; Name is then the typed, non-empty name. The categories are not used.
bool EditCategoryName(QWidget *Owner, QString &Name, TCategories_ *Categories, IMRLanguageManager *LanguageManager);
// The index in the list of the chosen subcategory, or -1 on Cancel.
int SelectSubcategoryByCode(QWidget *Owner, qint32 Code, const QList<TSubcategory_ *> &Subcategories,
                            IMRLanguageManager *LanguageManager);
// True on OK; Category is then the chosen one. Without another category the list is empty and only Cancel closes.
bool SelectTargetCategory(QWidget *Owner, TCategories_ *Categories, TSubcategories_ *&Category,
                          IMRLanguageManager *LanguageManager);
// The code of an existing subcategory of the kind (-1 any), or -1 on Cancel.
qint32 InputSubcategoryCode(QWidget *Owner, TCategories_ *Categories, qint32 Kind, IDataConvertMR *Converter,
                            IMRLanguageManager *LanguageManager);
