// The project templates dialog, in two modes: the manager (add, delete, choose the default; every change is saved
// to the current user's registry key at once) and the chooser (pick the template of a new project).
#pragma once

#include "foundation/uClassesEx.h"
#include "foundation/uTemplates.h"

#include <QIcon>
#include <QString>
#include <functional>

class IMRLanguageManager;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSizeGrip;
class QToolBar;
class QToolButton;
class QTreeWidget;

// What the dialog takes from the application.
struct TTemplateDialogContext {
    TTemplateList_ *Templates = nullptr;
    IMRLanguageManager *LanguageManager = nullptr; // captions and messages; nil shows the keys
    QString TemplatesFolder;                       // the option "TemplatesFolder": where adding starts
    // The image catalogue by name ("_open", "_delete", "_defaultItem", "_help", "_project"); empty: no images.
    std::function<QIcon(const QString &Name)> GetImage;
    // The message pane (AddMessage: type, view style, text, caption, more text). Empty: a message box.
    std::function<int(quint32 MsgType, int ViewStyle, const QString &Text, const QString &Caption,
                      const QString &MoreText)>
        AddMessage;
};

enum class TGetTemplateMode { gtmChoose, gtmManage };

constexpr qint32 GetTemplateHelpContext = 1011;     // the chooser
constexpr qint32 TemplateManagerHelpContext = 3070; // the manager

class TGetTemplateF : public TFormEx {
    Q_OBJECT
public:
    TGetTemplateF(QWidget *Owner, const TTemplateDialogContext &Context, TGetTemplateMode Mode);

    QAction *acOpen;
    QAction *acDelete;
    QAction *acDefault;
    QAction *acHelp;
    QToolBar *tbMenu;         // the menu bar with miGTTemplate
    QToolButton *miGTTemplate;
    QMenu *pmTemplate;
    QToolBar *tbTemplates;    // the action buttons (named like their actions)
    QTreeWidget *lvTemplates; // one row per template, in list order
    QLabel *laCount;          // the count line (manager)
    QWidget *pnButtons;       // OK, Cancel, Help and the size grip (chooser)
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;
    QSizeGrip *imSizeGrip;

    TGetTemplateMode Mode() const { return FMode; }
    // The list index of the selected row; -1 when none is selected.
    int SelectedIndex() const;

private:
    TTemplateDialogContext FContext;
    TGetTemplateMode FMode;
    QString FDialogFolder; // where the next file dialog starts

    QString LangText(const QString &Key) const; // the language text of a key
    QIcon Image(const QString &Name) const;
    QString DisplayName(const TTemplateItem_ *Item) const;
    void SetHints(QAction *Action, const QString &ShortHint, const QString &LongHint);
    void FillList();
    void UpdateRowFonts();
    void UpdateActions();
    void UpdateCount();
    bool SaveList();

    void acOpenExecute();
    void acDeleteExecute();
    void acDefaultExecute();
    void acHelpExecute();
    void btOKClick();
    void lvTemplatesDblClick();
};

// The chooser: the index of the chosen template in Context.Templates, or -1 on Cancel.
int ChooseTemplate(QWidget *Owner, const TTemplateDialogContext &Context);
// The manager.
void ShowTemplateManager(QWidget *Owner, const TTemplateDialogContext &Context);
