// The colour lists window: the caller asks for n colours, the window shows every colour list of the project with a
// preview of exactly n colours of it, and the user picks one. It also creates new colour scales and random RGB
// lists, edits their properties and deletes them.
//
// The previews are drawn from copies of the lists set to n colours: only the chosen list takes the colours shown,
// on OK, so the lists the user only looked at keep their colours and count.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>

class IMRLanguageManager;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TColorList_;
class TColorLists_;
class TOwnerDrawComboBox;

class TColorListsF : public QDialog {
    Q_OBJECT
public:
    TColorListsF(QWidget *Owner, TColorLists_ *Lists, IMRLanguageManager *LanguageManager, int Count);
    ~TColorListsF() override;

    TColorLists_ *Lists = nullptr;
    IMRLanguageManager *LanguageManager = nullptr;
    // The number of colours asked for: the rows of the preview.
    int Count = 0;

    QLabel *laColors;
    TOwnerDrawComboBox *cbColorLists;
    QLabel *laDescription;
    QLineEdit *eDescription;
    QLabel *laPreview;
    QListWidget *lbPreview;
    QToolBar *tbCommands;
    QToolButton *tbNew, *tbProperties, *tbDelete;
    QMenu *pmNew;
    QAction *miNewScale, *miNewRGB, *miNewHLS, *acProperties, *acDelete;
    QPushButton *btOK, *btCancel, *btHelp;

    // The chosen list, nullptr when none.
    TColorList_ *Chosen() const;
    // The copy of a list set to Count colours that the preview shows.
    TColorList_ *Preview(TColorList_ *List);
    // The chosen list's index in Lists, having taken the colours shown; -1 when none is chosen.
    int Accept();

private:
    std::map<const TColorList_ *, std::unique_ptr<TColorList_>> FPreviews;
    void SetCaptions();
    void AddEntry(TColorList_ *List);
    void SelectEntry(int Index);
    void DrawEntry(QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    void ListChange();
    void NewRGBClick();
    void NewScaleClick();
    void PropertiesClick();
    void DeleteClick();
};

// The kind of a list as the window names it: "RGB colors", "color scale", "HLS colors" (the language texts when a
// language manager is given), "?" for any other kind.
QString ColorListKindText(qint32 Kind, IMRLanguageManager *LanguageManager);

// The index in Lists of the list chosen with OK, having n colours; -1 on Cancel or when no list is chosen. Lists
// made, edited or deleted in the window stay so also after Cancel.
int PickColorListByDialog(QWidget *Owner, TColorLists_ *Lists, IMRLanguageManager *LanguageManager, int n);
