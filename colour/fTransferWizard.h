// What the colour and symbol transfer wizards share: the form with its picture strip, the notebook of pages and the
// buttons below it, and the first four pages with their checks (0 name and source, 1 the table, 2 the column or the
// expression, 3 unique values or intervals). The two wizards add their own later pages (the colour grids, or the
// libraries and the symbol grids) and say what Next does from page 3 on.
#pragma once

#include "colour/uColorTransfers.h"
#include "colour/uTransferWizard.h"
#include "outside/uDataConvertIntf.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The modal result of the Edit button of both wizards.
constexpr int mrTransferWizardEdit = 101;

class TTransferWizardF : public QDialog {
    Q_OBJECT
public:
    // Prefix: the key prefix of the pages' captions ("caCTW", "caSTW"); HelpBase: the help topic of page 0 (the
    // page index is added); FirstGridPage: the first page that Next leaves as Finish.
    TTransferWizardF(QWidget *Owner, IColorTransferApplication *Application, const QString &Prefix, int HelpBase,
                     int FirstGridPage);
    ~TTransferWizardF() override;

    IColorTransferApplication *Application;
    ComPtr<IMRLanguageManager> LanguageManager;
    ComPtr<ITDataSet> DataSet;
    ComPtr<IDataConvertMR> Converter;
    ComPtr<IFormixHandler> Handler;
    // The run's preset: the legend item's data entry, the column or expression and whether it is an expression.
    ComPtr<IUnknown> PresetEntry;
    QString PresetText;
    bool PresetByExpression = false;
    bool HasPreset = false;
    QTreeWidgetItem *PresetColumn = nullptr;

    qint32 ValueType = -1;
    // The text the transfer was built from (the reference in expression mode).
    QString SourceText;
    // The index of the transfer made on Finish or Edit; -1 while none has been made.
    int ResultIndex = -1;

    QLabel *laPicture;
    // The notebook of the pages (objectName given by the wizard).
    QStackedWidget *Pages;
    // Page 0
    QLabel *laTitle0, *laIntro0, *laNameRule, *laDescrRule, *laSource, *laName, *laDescr;
    QLineEdit *eName, *eDescr;
    QRadioButton *rbByDBField, *rbByExpression;
    QToolButton *sb11, *sb12;
    // Page 1
    QLabel *laTitle1, *laIntro1, *laSelTable;
    QTreeWidget *tvSelTable;
    // Page 2
    QStackedWidget *nbFiledExp;
    QLabel *laTitle2, *laIntro2, *la0303, *laSelAttr, *laSeTable;
    QTreeWidget *lvSelAttr;
    QLabel *laTitle2e, *laIntro2e, *la0303e, *la0304e;
    QTreeWidget *lvExp;
    QPlainTextEdit *eExpression;
    QPushButton *btExpression;
    // Page 3
    QLabel *laTitle3, *laIntro3, *la0403, *la0405, *la0406, *la0407, *laNumInt;
    QRadioButton *rbTableTrf, *rbRangeTrf;
    QSpinBox *seIntervals, *seDecPlaces;
    QToolButton *sb1, *sb2;
    // Below the pages
    QPushButton *btEditTabTrf, *btPrev, *btNext, *btCancel, *btHelp;

    int PageIndex() const;
    bool ExpressionMode() const;
    // The column or expression text the transfer is built from.
    QString ChosenSource() const;
    // Fills the table tree from the data collection; the preset table is selected.
    void FillTree();
    void btNextClick();
    void btPrevClick();
    // The help topic of the shown page.
    void ShowHelp();

    // A child control's design name, for the form's constructors.
    template<class W> static W *Named(W *Widget, const char *Name)
    {
        Widget->setObjectName(QLatin1String(Name));
        return Widget;
    }
    // A page heading (bold) and a page text (wrapped).
    static QLabel *TitleLabel(QWidget *Parent, const char *Name);
    static QLabel *WrappedLabel(QWidget *Parent, const char *Name);

    // The application's hourglass for the length of a scope.
    class THourGlass {
    public:
        explicit THourGlass(IColorTransferApplication *Application);
        ~THourGlass();
        THourGlass(const THourGlass &) = delete;
        THourGlass &operator=(const THourGlass &) = delete;

    private:
        IColorTransferApplication *FApplication;
    };

protected:
    // The language text of Key; BuiltIn (else the key) without a language manager.
    QString Text(const QString &Key, const QString &BuiltIn = QString()) const;
    // The captions of pages 0 to 3 and of the buttons.
    void ApplyPageTexts();
    void ShowPage(int Page);
    // A beep and the message with the error icon; the field focused with its text selected.
    void Refuse(const QString &Message, QWidget *Focus);
    void ShowFailure(const std::exception &E);
    bool CheckExpression(const QString &Expression);
    void SetUpKindPage();
    void FillExpressionList();
    // Installs the form's key handling on every child made so far (the wizards call it at the end of their
    // constructors).
    void WatchKeys();
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    // Whether the name may be the new transfer's (not blank, not used in the wizard's list).
    virtual bool NameAccepted(const QString &Name) = 0;
    // Next from page 3 and the later pages.
    virtual void NextFrom(int Page) = 0;
    // The page Prev goes to from Page.
    virtual int PrevTarget(int Page) const { return Page - 1; }
    // An open cell editor of the grid pages: Commit stores its text (false when refused: the editor stays open),
    // Cancel drops it.
    virtual bool CommitCellEdit() { return true; }
    virtual void CancelOpenCellEdit() { }
    // Prev leaves the grid pages: their cells stop being drawn until they are filled again.
    virtual void GridsLeft() { }
    // The page was shown.
    virtual void PageShown(int Page) { }
    // Finish (mrOk) or Edit (mrTransferWizardEdit) on a grid page.
    virtual void FinishClick(int Result) = 0;

    // Set while the form goes: no key handling then.
    bool Closing = false;

private:
    bool CheckName();
    bool LeaveTablePage();
    bool LeaveSourcePage();
    void ExpressionButtonClick();
    void KeyboardTextClick(QLineEdit *Edit);
    void ShowKeypad(QWidget *Field);

    QString FPrefix;
    int FHelpBase;
    int FFirstGridPage;
    bool FPresetMemoUsed = false;
};
