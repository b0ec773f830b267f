// The description pages of vector and text layers: up to three labels, each a text entry of its own with its text
// source, sharing one colour, one text style, one alignment and one selection display type. The labels are drawn
// only while the first is on, the third only while the second is on.
#include "layerdialogs/fMLItemProperties70.h"

#include "colour/uColorTransfers.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "outside/uMRFormixIntf.h"
#include "platform/uModalRunner.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace mlip;

namespace {

// Text sources of a description entry.
enum : qint32 { dsConstant = 0, dsColumn = 1, dsExpression = 2 };

// The controls of one description's text.
struct TDescrText {
    // Switches the text on. For the first text this is cbShowDes, which governs the other two as
    // well.
    QCheckBox *Shown;
    QRadioButton *Expression, *Column;
    QStackedWidget *Notebook;
    QLineEdit *Edit;
    QComboBox *Columns;
};

} // namespace

// Builds the three pages and connects their signals. The stored values come later, in
// BuildDescriptionPages, and the captions given here are replaced in SetDescriptionCaptions.
void TMLItemProperties70F::CreateDescriptionPages()
{
    // Each heading is also recorded in SectionHeaders together with its line.
    const auto section = [this](QWidget *Page, QLabel *&Label, QLabel *&Icon, QFrame *&Bevel, const char *LabelName,
                                const char *IconName, const char *BevelName, const char *Caption, int Y) {
        NewSection(Page, Label, Icon, Bevel, LabelName, IconName, BevelName, Caption, Y);
        SectionHeaders << qMakePair(Label, Bevel);
    };

    // Which descriptions are shown and their texts.
    tsDescr = AddPage("tsDescr", hcMLIDescription);
    tsDescr->resize(385, 341);
    section(tsDescr, laDescr, imDescr, bDescr, "laDescr", "imDescr", "bDescr", "Description", 4);
    cbShowDes = NewCheck(tsDescr, "cbShowDes", 24, 26);
    rbDescSel1 = NewRadio(tsDescr, "rbDescSel1", 24, 46);
    rbDescSel2 = NewRadio(tsDescr, "rbDescSel2", 140, 46);
    rbDescSel3 = NewRadio(tsDescr, "rbDescSel3", 256, 46);
    for (QRadioButton *r : {rbDescSel1, rbDescSel2, rbDescSel3})
        r->setGeometry(r->x(), r->y(), 112, 17);
    rbDescSel1->setChecked(true);
    QLabel *imDescrText = nullptr;
    section(tsDescr, laDescrText, imDescrText, bDescrText, "laDescrText", "imDescrText", "bDescrText", "Texts", 70);
    // Lays out one text: the radio buttons at Y and the notebook from Y + 18, 44 high. The row at
    // 92 thus ends at 154, just above the next one at 160. The widgets are returned through
    // reference parameters, so one routine can fill the members of all three texts.
    const auto textRow = [this](int Y, const char *ShownName, const char *ExprName, const char *ColName,
                                const char *NbName, const char *LaText, const char *EditName, const char *ButtonName,
                                const char *LaColumn, const char *ColumnsName, QCheckBox *&Shown, QRadioButton *&Expr,
                                QRadioButton *&Col, QStackedWidget *&Notebook, QLabel *&LaTextOut, QLineEdit *&Edit,
                                QPushButton *&Button, QLabel *&LaColumnOut, TOwnerDrawComboBox *&Columns) {
        // The first text passes no name because cbShowDes already switches it; its Shown argument
        // is then left untouched.
        if (ShownName)
            Shown = NewCheck(tsDescr, ShownName, 8, Y + 2, 16);
        Expr = NewRadio(tsDescr, ExprName, 24, Y);
        Col = NewRadio(tsDescr, ColName, 200, Y);
        Expr->setChecked(true);
        // Each text's radio buttons are a group of their own.
        auto *group = new QButtonGroup(tsDescr);
        group->addButton(Expr);
        group->addButton(Col);
        Notebook = NewNotebook(tsDescr, NbName, QRect(16, Y + 18, 361, 44));
        // The order of the two pages matters: the expression page comes first and the column page
        // second, and the methods that show the text mode select them by index 0 and 1.
        QWidget *name = NewNotebookPage(Notebook, "nbDName");
        LaTextOut = NewLabel(name, LaText, "Expression", 8, 2);
        Edit = new QLineEdit(name);
        Edit->setObjectName(QLatin1String(EditName));
        Edit->setGeometry(8, 18, 320, 21);
        Button = new QPushButton(QStringLiteral("..."), name);
        Button->setObjectName(QLatin1String(ButtonName));
        Button->setGeometry(330, 18, 23, 21);
        QWidget *column = NewNotebookPage(Notebook, "nbDDBItem");
        LaColumnOut = NewLabel(column, LaColumn, "Column", 8, 2);
        Columns = NewCombo(column, ColumnsName, 16, QRect(8, 18, 345, 22));
    };
    // A reference parameter needs a variable to bind to, even though the first row makes no check
    // box.
    QCheckBox *none = nullptr;
    textRow(92, nullptr, "rbDes1", "rbDes2", "nbDescr", "laDesText", "eDesText", "Button1", "laDescrTextDB",
            "cbDescrText", none, rbDes1, rbDes2, nbDescr, laDesText, eDesText, Button1, laDescrTextDB, cbDescrText);
    textRow(160, "cbDescr2", "rbDes1_2", "rbDes2_2", "nbDescr2", "laDesText2", "eDesText2", "Button2",
            "laDescrTextDB2", "cbDescrText2", cbDescr2, rbDes1_2, rbDes2_2, nbDescr2, laDesText2, eDesText2, Button2,
            laDescrTextDB2, cbDescrText2);
    textRow(228, "cbDescr3", "rbDes1_3", "rbDes2_3", "nbDescr3", "laDesText3", "eDesText3", "Button3",
            "laDescrTextDB3", "cbDescrText3", cbDescr3, rbDes1_3, rbDes2_3, nbDescr3, laDesText3, eDesText3, Button3,
            laDescrTextDB3, cbDescrText3);

    // The colour.
    tsDescrCol = AddPage("tsDescrCol", hcMLIDescription);
    tsDescrCol->resize(385, 341);
    section(tsDescrCol, laDescrCol, imDescrCol, bDescrCol, "laDescrCol", "imDescrCol", "bDescrCol", "Colour", 4);
    rbDescrCol1 = NewRadio(tsDescrCol, "rbDescrCol1", 24, 28);
    rbDescrCol2 = NewRadio(tsDescrCol, "rbDescrCol2", 200, 28);
    rbDescrCol1->setChecked(true);
    laDescrColTrfs = NewLabel(tsDescrCol, "laDescrColTrfs", "Colour transfer", 24, 56);
    cbDescrColTrfs = NewCombo(tsDescrCol, "cbDescrColTrfs", 16, QRect(24, 72, 250, 22));
    // The four buttons are made although the bar is hidden, because CreateMembers puts them in the
    // row of cbDescrColTrfs.
    TBToolbar3 = new QWidget(tsDescrCol);
    TBToolbar3->setObjectName(QStringLiteral("TBToolbar3"));
    TBToolbar3->setGeometry(278, 72, 100, 22);
    tbDescrColTrfNew = NewToolButton(TBToolbar3, "tbDescrColTrfNew", 0, 0);
    tbDescrColTrfWiz = NewToolButton(TBToolbar3, "tbDescrColTrfWiz", 23, 0);
    tbDescrColTrfEdit = NewToolButton(TBToolbar3, "tbDescrColTrfEdit", 46, 0);
    tbDescrColTrfPrev = NewToolButton(TBToolbar3, "tbDescrColTrfPrev", 74, 0);
    // The transfer tools of the description colour are not offered.
    TBToolbar3->hide();
    // As with the texts, page 0 is for the fixed value and page 1 for the column;
    // ShowDescrColorMode relies on this order.
    nbDescrCol = NewNotebook(tsDescrCol, "nbDescrCol", QRect(16, 102, 361, 40));
    QWidget *byVal = NewNotebookPage(nbDescrCol, "byVal");
    laDescrColor = NewLabel(byVal, "laDescrColor", "Colour", 8, 6);
    btDescrColor = NewColorButton(byVal, "btDescrColor", 144, 2);
    QWidget *byDB = NewNotebookPage(nbDescrCol, "byDB");
    laDescrColDb = NewLabel(byDB, "laDescrColDb", "Column", 8, 6);
    cbDescrColDb = NewCombo(byDB, "cbDescrColDb", 16, QRect(144, 2, 209, 22));
    cbDescrColUseStyle = NewCheck(tsDescrCol, "cbDescrColUseStyle", 24, 150);

    // The style and the alignment.
    tsDescrStyle = AddPage("tsDescrStyle", hcMLIDescription);
    tsDescrStyle->resize(385, 341);
    section(tsDescrStyle, laDescrStyle, imDescrStyle, bDescrStyle, "laDescrStyle", "imDescrStyle", "bDescrStyle",
            "Style", 4);
    rbDescrStyle1 = NewRadio(tsDescrStyle, "rbDescrStyle1", 24, 28);
    rbDescrStyle2 = NewRadio(tsDescrStyle, "rbDescrStyle2", 200, 28);
    rbDescrStyle1->setChecked(true);
    laDStyleTrfs = NewLabel(tsDescrStyle, "laDStyleTrfs", "Style transfer", 24, 56);
    cbDStyleTrfs = NewCombo(tsDescrStyle, "cbDStyleTrfs", 16, QRect(24, 72, 250, 22));
    nbDescrStyle = NewNotebook(tsDescrStyle, "nbDescrStyle", QRect(16, 100, 361, 100));
    QWidget *styleVal = NewNotebookPage(nbDescrStyle, "byVal");
    laDStyleVal = NewLabel(styleVal, "laDStyleVal", "Style", 8, 2);
    cbDStyleVal = NewCombo(styleVal, "cbDStyleVal", 70, QRect(8, 18, 220, 76));
    // The items are 70 pixels high, so the open list is kept to three rows, about 210 pixels.
    cbDStyleVal->setMaxVisibleItems(3);
    laDStyleNum = NewLabel(styleVal, "laDStyleNum", "Number", 240, 2);
    seDStyleNum = new QSpinBox(styleVal);
    seDStyleNum->setObjectName(QStringLiteral("seDStyleNum"));
    // Nothing but 0 can be entered until the range is changed; FillDescrStyles passes this box on
    // together with the style combo.
    seDStyleNum->setRange(0, 0);
    seDStyleNum->setGeometry(240, 18, 101, 21);
    QWidget *styleDB = NewNotebookPage(nbDescrStyle, "byDB");
    laDStyleDB = NewLabel(styleDB, "laDStyleDB", "Column", 8, 6);
    cbDStyleDB = NewCombo(styleDB, "cbDStyleDB", 16, QRect(144, 2, 209, 22));
    laDesrAlign = NewLabel(tsDescrStyle, "laDesrAlign", "Alignment", 24, 210);
    cbDesrAlign = NewCombo(tsDescrStyle, "cbDesrAlign", 16, QRect(24, 226, 230, 22));
    cbDTransp = NewCheck(tsDescrStyle, "cbDTransp", 24, 258);

    cbDesrAlign->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbDesrAlignDrawItem(cbDesrAlign, Canvas, Index, Rect, Selected);
    };
    // This combo shows nothing but the transfer name, so it is painted here directly. A negative
    // index gets the background without a text.
    cbDStyleTrfs->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        const QPalette palette = QApplication::palette();
        Canvas.fillRect(Rect, palette.color(Selected ? QPalette::Highlight : QPalette::Base));
        Canvas.setPen(palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
        if (Index >= 0)
            Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                            cbDStyleTrfs->itemText(Index));
    };
    cbDStyleVal->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbSymValDrawItem(cbDStyleVal, Canvas, Index, Rect, Selected);
    };

    // The clicked signal comes from the user and not from setChecked, so code that checks one of
    // these buttons must bring the dependent controls up to date itself, as BuildDescriptionPages
    // does at its end.
    connect(cbShowDes, &QCheckBox::clicked, this, [this] { cbShowDesClick(); });
    for (QRadioButton *r : {rbDes1, rbDes2})
        connect(r, &QRadioButton::clicked, this, [this] { rbDes1Click(); });
    // The check box and both radio buttons of the second text share one handler, since either kind
    // of change affects the state of the same row. The third text works the same way.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{cbDescr2, rbDes1_2, rbDes2_2})
        connect(b, &QAbstractButton::clicked, this, [this] { rbDes1_2Click(); });
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{cbDescr3, rbDes1_3, rbDes2_3})
        connect(b, &QAbstractButton::clicked, this, [this] { rbDes1_3Click(); });
    for (QRadioButton *r : {rbDescrCol1, rbDescrCol2})
        connect(r, &QRadioButton::clicked, this, [this] { rbDescrCol1Click(); });
    for (QRadioButton *r : {rbDescrStyle1, rbDescrStyle2})
        connect(r, &QRadioButton::clicked, this, [this] { rbDescrStyle1Click(); });
    // Unlike clicked, these change signals also fire when code sets the value. That is why the
    // methods below block them while they move a selection.
    connect(cbDStyleTrfs, &QComboBox::currentIndexChanged, this, [this] { cbDStyleTrfsChange(); });
    connect(cbDStyleVal, &QComboBox::currentIndexChanged, this, [this] { cbDStyleValChange(); });
    connect(seDStyleNum, &QSpinBox::valueChanged, this, [this] { seDStyleNumChange(); });
}

// Sets the captions from their text keys. Controls with the same role in the three texts share a
// key, so the rows cannot drift apart in wording.
void TMLItemProperties70F::SetDescriptionCaptions()
{
    const auto set = [this](QWidget *W, const char *Key) { SetCaption(W, QLatin1String(Key)); };
    set(laDescr, "caMLIDescription");
    set(cbShowDes, "caMLIShowDescr");
    set(rbDescSel1, "caMLISelectDescr1");
    set(rbDescSel2, "caMLISelectDescr2");
    set(rbDescSel3, "caMLISelectDescr3");
    set(laDescrText, "caMLIDescrText");
    for (QRadioButton *r : {rbDes1, rbDes1_2, rbDes1_3})
        set(r, "caMLIDescrText3");
    for (QRadioButton *r : {rbDes2, rbDes2_2, rbDes2_3})
        set(r, "caMLIDescrText2");
    for (QLabel *l : {laDesText, laDesText2, laDesText3})
        set(l, "caMLIDescrValue3");
    for (QLabel *l : {laDescrTextDB, laDescrTextDB2, laDescrTextDB3})
        set(l, "caMLIDescrValue2");
    set(laDescrCol, "caMLIDescriptionColor");
    set(rbDescrCol1, "caMLIPDisplayColSymType0");
    set(rbDescrCol2, "caMLIPDisplayColSymType2");
    set(laDescrColTrfs, "caMLIPDisplayVectorColorTransfer");
    set(laDescrColor, "caMLIPDisplayVectorColor");
    set(laDescrColDb, "caMLIPDisplayVectorAttrib");
    set(cbDescrColUseStyle, "caMLIPUseColorFromStyleLib");
    set(laDescrStyle, "caMLIDescriptionStyle");
    set(rbDescrStyle1, "caMLIPDisplayColSymType0");
    set(rbDescrStyle2, "caMLIPDisplayColSymType2");
    set(laDStyleTrfs, "caMLIStyleTransfer");
    set(laDStyleVal, "caMLIStyleValue");
    set(laDStyleNum, "caMLIStyleNumber");
    set(laDStyleDB, "caMLIPDisplayVectorAttrib");
    set(laDesrAlign, "caMLITextAlign");
    set(cbDTransp, "caMLIPTransparentSymbol");
    // The alignment entries must be in the combo before BuildDescriptionPages looks up the
    // position of the stored one.
    FillAlignmentItems(cbDesrAlign);
}

// ---------------------------------------------------------------------------------------------------------------
// Building

void TMLItemProperties70F::BuildDescriptionPages()
{
    // Without a host the transfer lookups below are skipped and count as not found.
    ILayerDialogsHost *app = App();
    // The third entry is made here when the layer has none yet (it stays when the dialog is cancelled).
    DescrEntries[0] = MLItem->DescriptionEntry;
    DescrEntries[1] = MLItem->Description2Entry;
    // The third description is asked for only when there is a second, in line with the rule that
    // the third label depends on the second.
    DescrEntries[2] = DescrEntries[1] ? MLItem->GetDescription3Entry() : ComPtr<IViewEntry>();
    // The settings that the labels share are read from the first entry alone;
    // ApplyDescriptionPages later writes them to each entry that exists, which brings differing
    // entries into line.
    const ComPtr<IViewEntry> &e1 = DescrEntries[0];

    // The main page becomes a node of the tree, with the colour and style pages as its children.
    DescrNode = AddNode(nullptr, QStringLiteral("caMLIDescription"), QStringLiteral("_text"), tsDescr);
    SetPageIcon(imDescr, QStringLiteral("_textColor"));
    AddNode(DescrNode, QStringLiteral("caMLIDescriptionColor"), QStringLiteral("_color"), tsDescrCol);
    SetPageIcon(imDescrCol, QStringLiteral("_color"));
    AddNode(DescrNode, QStringLiteral("caMLIDescriptionStyle"), QStringLiteral("_text"), tsDescrStyle);
    SetPageIcon(imDescrStyle, QStringLiteral("_text"));
    DescrNode->setExpanded(true);

    // The order must match DescrEntries, because the loop pairs controls and entry by index.
    const TDescrText texts[3] = {{cbShowDes, rbDes1, rbDes2, nbDescr, eDesText, cbDescrText},
                                 {cbDescr2, rbDes1_2, rbDes2_2, nbDescr2, eDesText2, cbDescrText2},
                                 {cbDescr3, rbDes1_3, rbDes2_3, nbDescr3, eDesText3, cbDescrText3}};
    for (int i = 0; i < 3; ++i) {
        const TDescrText &t = texts[i];
        const ComPtr<IViewEntry> &e = DescrEntries[i];
        // A description the layer does not have stays off and is not written.
        t.Shown->setEnabled(bool(e));
        if (!e) {
            t.Shown->setChecked(false);
            continue;
        }
        const bool shown = GetInt(e, "Shown") != 0;
        t.Shown->setChecked(shown);
        const OleVariant value = Get(e, "Value4");
        t.Edit->clear();
        // An entry without a stored mode yields -1 and is treated as a column source by the
        // default branch.
        switch (GetInt(e, "Mode4", -1)) {
        case dsConstant: {
            t.Expression->setChecked(true);
            // The constant becomes an expression that yields it: a quoted text, its apostrophes doubled.
            const QString text = value.IsEmpty() || value.IsNull() || value.IsInterface() ? QString() : value.AsString();
            if (shown && !text.isEmpty()) {
                // O'Hare, for example, becomes 'O''Hare' in the edit. The constant mode is not
                // written back: on applying, a text on the expression page is stored with
                // dsExpression.
                QString quoted = text;
                quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
                t.Edit->setText(QLatin1Char('\'') + quoted + QLatin1Char('\''));
            }
            break;
        }
        case dsExpression:
            t.Expression->setChecked(true);
            t.Edit->setText(EntryExpressionText(value));
            break;
        default:
            // A value that is not a string cannot be a column name, so an empty name is looked up
            // instead.
            t.Column->setChecked(true);
            SelectColumn(t.Columns, value.IsString() ? value.AsString() : QString());
            break;
        }
        // The selection display is shared, so the first entry decides for all three. The codes 4
        // and 6 are the ones ApplyDescriptionPages writes for the second and third button; any
        // other value selects the first.
        if (i == 0) {
            switch (GetInt(e, "SelectionMode", -1)) {
            case 4: rbDescSel2->setChecked(true); break;
            case 6: rbDescSel3->setChecked(true); break;
            default: rbDescSel1->setChecked(true); break;
            }
        }
    }
    // This turns just the first notebook to its page. The notebooks of the other two texts follow
    // through ShowDescrControls at the end.
    ShowDescrTextMode();

    {
        // Without the blockers, setting the style transfer would run cbDStyleTrfsChange in the
        // middle of loading.
        const QSignalBlocker b1(cbDesrAlign), b2(cbDStyleTrfs);
        cbDesrAlign->setCurrentIndex(AlignmentPosition(cbDesrAlign, GetInt(e1, "Mode6", -1)));
        const OleVariant transfer = Get(e1, "Transfer2");
        const int at = app && transfer.IsInterface() ? app->StyleTransfers()->IndexOfTransfer(transfer.AsUnknown()) : -1;
        // A transfer that is not in the list falls back to the first one: with four transfers and
        // at = -1 the index becomes 0. It stays -1 only when the combo is empty.
        cbDStyleTrfs->setCurrentIndex(at >= 0 ? at : (cbDStyleTrfs->count() > 0 ? 0 : -1));
    }
    cbDTransp->setChecked(GetBool(e1, "Transparent"));
    // The styles depend on the chosen transfer, so they are filled after it is set and before the
    // stored style is looked up among them.
    FillDescrStyles();
    ShowDescrStyleMode();
    const OleVariant styleValue = Get(e1, "Value2");
    switch (GetInt(e1, "Mode2", -1)) {
    case smConstant:
    case smConstantOther:
        CheckRadio(rbDescrStyle1);
        {
            // The change handler stays quiet while the stored style is selected; the number box is
            // then updated explicitly, once the block has ended.
            const QSignalBlocker block(cbDStyleVal);
            cbDStyleVal->setCurrentIndex(SymbolPosition(cbDStyleVal, styleValue));
        }
        ShowDescrStyleNumber();
        break;
    case smColumn:
    case smColumnTransfer:
        CheckRadio(rbDescrStyle2);
        SelectColumn(cbDStyleDB, styleValue.IsString() ? styleValue.AsString() : QString());
        break;
    default:
        break;
    }

    {
        const OleVariant transfer = Get(e1, "Transfer1");
        const QSignalBlocker block(cbDescrColTrfs);
        // A colour transfer that is not found leaves the combo without a selection, unlike the
        // style transfer above, which falls back to the first entry.
        cbDescrColTrfs->setCurrentIndex(app && transfer.IsInterface()
                                            ? app->ColorTransfers()->IndexOfTransfer(transfer.AsUnknown())
                                            : -1);
    }
    const OleVariant colorValue = Get(e1, "Value1");
    // A fixed colour is stored as a number and a column as its name, so the mode has to be known
    // before the value can be read. An unknown mode leaves both the buttons and the value as they
    // are.
    switch (GetInt(e1, "Mode1", -1)) {
    case smConstant:
        rbDescrCol1->setChecked(true);
        btDescrColor->SetColor(TColor(IntValue(colorValue)));
        break;
    case smColumn:
    case smColumnTransfer:
        rbDescrCol2->setChecked(true);
        SelectColumn(cbDescrColDb, colorValue.IsString() ? colorValue.AsString() : QString());
        break;
    default:
        break;
    }
    cbDescrColUseStyle->setChecked(GetBool(e1, "ColorFromSymbol"));
    // The radio buttons were set by code, which sends no clicked signal, so the matching page is
    // selected here.
    ShowDescrColorMode();
    // Comes last because it derives the enabled states from the check boxes and entries set above,
    // and goes on to the second and third text.
    ShowDescrControls();
}

// ---------------------------------------------------------------------------------------------------------------
// Control states

void TMLItemProperties70F::ShowDescrTextMode()
{
    // Page 0 holds the expression and page 1 the column, in the order in which
    // CreateDescriptionPages adds them.
    nbDescr->setCurrentIndex(rbDes1->isChecked() ? 0 : 1);
}

// Starts the chain of enabled states: the first text decides whether the second can be switched
// on, and the second decides the same for the third. Check marks are left alone, so switching the
// first text off and on again brings the earlier choice back.
void TMLItemProperties70F::ShowDescrControls()
{
    // BuildDescriptionPages disables cbShowDes when the layer has no first description, so the
    // enabled state counts as well as the mark.
    const bool on = cbShowDes->isChecked() && cbShowDes->isEnabled();
    for (QWidget *w : std::initializer_list<QWidget *>{rbDescSel1, rbDescSel2, rbDescSel3, rbDes1, rbDes2,
                                                         laDescrTextDB, laDesText})
        w->setEnabled(on);
    SetEditLook(cbDescrText, on);
    SetEditLook(eDesText, on);
    // This must precede the call below, which reads the enabled state of cbDescr2. With the first
    // text off, cbDescr2 is disabled, so the second text counts as off even if it is checked, and
    // the third follows.
    cbDescr2->setEnabled(on && DescrEntries[1]);
    ShowDescr2Controls();
}

// Also selects the notebook page, so one call brings the whole row up to date after a click on its
// check box or its radio buttons.
void TMLItemProperties70F::ShowDescr2Controls()
{
    nbDescr2->setCurrentIndex(rbDes1_2->isChecked() ? 0 : 1);
    const bool on = cbDescr2->isChecked() && cbDescr2->isEnabled();
    // Disabling the notebook also disables what lies on its pages, including the expression
    // button, which is not named here.
    for (QWidget *w : std::initializer_list<QWidget *>{nbDescr2, rbDes1_2, rbDes2_2, laDescrTextDB2, laDesText2})
        w->setEnabled(on);
    SetEditLook(cbDescrText2, on);
    SetEditLook(eDesText2, on);
    // The third text needs an entry of its own and a second text that is on; the state is set
    // before ShowDescr3Controls reads it.
    cbDescr3->setEnabled(on && DescrEntries[2]);
    ShowDescr3Controls();
}

// Ends the chain, as no other control depends on the third text.
void TMLItemProperties70F::ShowDescr3Controls()
{
    nbDescr3->setCurrentIndex(rbDes1_3->isChecked() ? 0 : 1);
    const bool on = cbDescr3->isChecked() && cbDescr3->isEnabled();
    for (QWidget *w : std::initializer_list<QWidget *>{nbDescr3, rbDes1_3, rbDes2_3, laDescrTextDB3, laDesText3})
        w->setEnabled(on);
    SetEditLook(cbDescrText3, on);
    SetEditLook(eDesText3, on);
}

// Selects the page that matches the colour source: 0 for a fixed colour, 1 for a column.
void TMLItemProperties70F::ShowDescrColorMode()
{
    nbDescrCol->setCurrentIndex(rbDescrCol1->isChecked() ? 0 : 1);
}

// The styles are refilled only for the fixed style, because the column page does not show them.
void TMLItemProperties70F::ShowDescrStyleMode()
{
    if (rbDescrStyle1->isChecked()) {
        nbDescrStyle->setCurrentIndex(0);
        FillDescrStyles();
    } else {
        nbDescrStyle->setCurrentIndex(1);
    }
}

// Hands the description controls to the shared filling routine. The flag tells it whether a fixed
// style is chosen, so the radio buttons must be set before this is called.
void TMLItemProperties70F::FillDescrStyles()
{
    FillStyleChoice(cbDStyleTrfs, rbDescrStyle1->isChecked(), laDStyleNum, seDStyleNum, cbDStyleVal);
}

// Carries the selected style over to the number box; seDStyleNumChange is the way back.
void TMLItemProperties70F::ShowDescrStyleNumber()
{
    StyleValueChanged(cbDStyleVal, seDStyleNum);
}

// Selects the style that has the entered number. The blocker keeps the new selection from running
// cbDStyleValChange while the number is still being handled.
void TMLItemProperties70F::seDStyleNumChange()
{
    const QSignalBlocker block(cbDStyleVal);
    cbDStyleVal->setCurrentIndex(SymbolPosition(cbDStyleVal, OleVariant(qint32(seDStyleNum->value()))));
}

// ---------------------------------------------------------------------------------------------------------------
// Checking

bool TMLItemProperties70F::ValidateDescriptionPages()
{
    // With the labels switched off, the settings on these pages are not checked at all.
    if (!cbShowDes->isChecked())
        return true;
    TSymbolTransfersItem *style = ChosenSymbolTransfer(cbDStyleTrfs);
    // A standard style transfer accepts only integer columns, whose code is 3: a text column with
    // code 8 or a float column with code 5 is refused. Any column type passes with another
    // transfer. A missing column is not judged here but in ValidateDescriptionColumns.
    if (rbDescrStyle2->isChecked() && cbDStyleDB->currentIndex() >= 0 && style && style->Standard
        && ChosenColumnType(cbDStyleDB) != 3)
        return Refuse(Text(QStringLiteral("msMLIPNotValidSymTrf")), tsDescrStyle, cbDStyleDB);
    TColorTransferItem *color = ChosenColorTransfer(cbDescrColTrfs);
    // The same rule for colours: a protected transfer needs an integer column.
    if (rbDescrCol2->isChecked() && cbDescrColDb->currentIndex() >= 0 && color && color->Protected
        && ChosenColumnType(cbDescrColDb) != 3)
        return Refuse(Text(QStringLiteral("msMLIPNotValidColTrf")), tsDescrCol, cbDescrColDb);
    // A fixed style needs a selected value, but only if there is a transfer to take it from.
    if (rbDescrStyle1->isChecked() && cbDStyleVal->currentIndex() < 0 && style)
        return Refuse(Text(QStringLiteral("msMLIPNotSelectedStyle")), tsDescrStyle, cbDStyleVal);
    // The last argument is the notebook page with the expression, 0 in all three notebooks.
    if (RefuseUnknownExpression(eDesText, tsDescr, nbDescr, 0))
        return false;
    // A text that is switched off, or whose check box is disabled, does not hold up the dialog.
    // The third is looked at only inside the second, since it cannot be shown without it.
    if (cbDescr2->isChecked() && cbDescr2->isEnabled()) {
        if (RefuseUnknownExpression(eDesText2, tsDescr, nbDescr2, 0))
            return false;
        if (cbDescr3->isChecked() && cbDescr3->isEnabled() && RefuseUnknownExpression(eDesText3, tsDescr, nbDescr3, 0))
            return false;
    }
    // Missing columns are checked last, after the types of the chosen ones.
    return ValidateDescriptionColumns();
}

// Refuses a column source without a selected column, for the texts first and then for colour and
// style. FillColumnCombos preselects the first column, so a missing selection points to an empty
// list or to a stored column that could not be selected.
bool TMLItemProperties70F::ValidateDescriptionColumns()
{
    if (!cbShowDes->isChecked())
        return true;
    // A column source needs a column: an empty column name would draw nothing.
    const auto refuse = [this](QWidget *Page, QComboBox *Combo) {
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), Page, Combo);
    };
    if (rbDes2->isChecked() && cbDescrText->currentIndex() < 0)
        return refuse(tsDescr, cbDescrText);
    const bool second = cbDescr2->isChecked() && cbDescr2->isEnabled();
    if (second && rbDes2_2->isChecked() && cbDescrText2->currentIndex() < 0)
        return refuse(tsDescr, cbDescrText2);
    // Builds on second, so a third text left checked under a second one that is off is not
    // examined.
    if (second && cbDescr3->isChecked() && cbDescr3->isEnabled() && rbDes2_3->isChecked()
        && cbDescrText3->currentIndex() < 0)
        return refuse(tsDescr, cbDescrText3);
    if (rbDescrCol2->isChecked() && cbDescrColDb->currentIndex() < 0)
        return refuse(tsDescrCol, cbDescrColDb);
    if (rbDescrStyle2->isChecked() && cbDStyleDB->currentIndex() < 0)
        return refuse(tsDescrStyle, cbDStyleDB);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Applying

void TMLItemProperties70F::ApplyDescriptionPages()
{
    const ComPtr<IViewEntry> entry = Entry();
    // The entries the pages show; a description the layer does not have is not written.
    QList<ComPtr<IViewEntry>> entries;
    for (const ComPtr<IViewEntry> &e : DescrEntries)
        if (e)
            entries << e;
    // With nothing to write to, the shown flags of the layer item stay as they are too.
    if (entries.isEmpty())
        return;

    // The descriptions take over the scale limits of the entry that Entry() returns, so the labels
    // appear in the same scale range.
    const OleVariant minScale = Get(entry, "MinScale"), maxScale = Get(entry, "MaxScale");
    for (const ComPtr<IViewEntry> &e : std::as_const(entries)) {
        Put(e, "MinScale", minScale);
        Put(e, "MaxScale", maxScale);
    }
    // Each flag includes the one before it. With the first text off and the other two still
    // checked, the result is 0, 0, 0, so no label is left on without the one it depends on.
    const bool shown1 = cbShowDes->isChecked();
    const bool shown2 = shown1 && cbDescr2->isChecked() && DescrEntries[1];
    const bool shown3 = shown2 && cbDescr3->isChecked() && DescrEntries[2];
    // Kept as a lambda because the flags are written twice, before and after the other settings.
    const auto writeShown = [&] {
        const bool shown[3] = {shown1, shown2, shown3};
        for (int i = 0; i < 3; ++i)
            if (DescrEntries[i])
                PutInt(DescrEntries[i], "Shown", shown[i] ? 1 : 0);
    };
    writeShown();
    // The layer item keeps its own copy of the flags, which has to agree with the entries.
    MLItem->DescriptionShown = shown1;
    MLItem->Description2Shown = shown2;
    MLItem->Description3Shown = shown3;

    // The texts: the first always, the others while they are switched on.
    const auto writeText = [this](const ComPtr<IViewEntry> &E, QRadioButton *Expression, QLineEdit *Edit,
                                  QComboBox *Columns) {
        // The expression page is always stored as an expression, even when the entry held a
        // constant before; BuildDescriptionPages has already turned that constant into a quoted
        // text.
        if (Expression->isChecked()) {
            PutInt(E, "Mode4", dsExpression);
            ApplyExpressionValue(E, "Value4", Edit->text());
        } else {
            PutInt(E, "Mode4", dsColumn);
            // Without a chosen column the stored text stays.
            if (Columns->currentIndex() >= 0)
                Put(E, "Value4", OleVariant(Columns->currentText()));
        }
    };
    writeText(DescrEntries[0], rbDes1, eDesText, cbDescrText);
    // The check mark alone decides here, not shown2. A second text that is checked while the first
    // is off is therefore hidden, but its edited source is still stored.
    if (DescrEntries[1] && cbDescr2->isChecked())
        writeText(DescrEntries[1], rbDes1_2, eDesText2, cbDescrText2);
    if (DescrEntries[2] && cbDescr3->isChecked())
        writeText(DescrEntries[2], rbDes1_3, eDesText3, cbDescrText3);

    // The reverse of the mapping in BuildDescriptionPages: the second button gives 4, the third 6
    // and the first 0.
    const qint32 selection = rbDescSel2->isChecked() ? 4 : rbDescSel3->isChecked() ? 6 : 0;
    // The chosen transfers are the same for every entry, so they are looked up once before the
    // loop. Both can be null, which the loop allows for.
    TColorTransferItem *color = ChosenColorTransfer(cbDescrColTrfs);
    TSymbolTransfersItem *style = ChosenSymbolTransfer(cbDStyleTrfs);
    for (const ComPtr<IViewEntry> &e : std::as_const(entries)) {
        PutInt(e, "SelectionMode", selection);
        // A project without colour or style transfers keeps the stored transfer.
        if (color && color->Transfer)
            Put(e, "Transfer1", OleVariant::FromUnknown(ComPtr<IUnknown>(color->Transfer)));
        // Without a chosen transfer, the one stored in this entry decides, so the answer may
        // differ from one description to the next.
        const bool colorProtected = color ? color->Protected : IsStdColorTransfer(Get(e, "Transfer1").AsUnknown());
        if (rbDescrCol1->isChecked()) {
            PutInt(e, "Mode1", smConstant);
            PutInt(e, "Value1", qint32(btDescrColor->Color()));
        } else if (rbDescrCol2->isChecked()) {
            // The mode depends on the transfer as well as on the radio button: a column is stored
            // as smColumn with a protected transfer and as smColumnTransfer with any other.
            // BuildDescriptionPages reads both back as the column choice.
            PutInt(e, "Mode1", colorProtected ? smColumn : smColumnTransfer);
            // Without a selected column the stored value is left alone, rather than replaced by an
            // empty name.
            if (cbDescrColDb->currentIndex() >= 0)
                Put(e, "Value1", OleVariant(cbDescrColDb->currentText()));
        }
        Put(e, "ColorFromSymbol", OleVariant(cbDescrColUseStyle->isChecked()));
        Put(e, "Transparent", OleVariant(cbDTransp->isChecked()));
        if (style && style->Transfer)
            Put(e, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(style->Transfer)));
        // The alignment code lies in the item data; the position in the list is not what gets
        // stored.
        if (cbDesrAlign->currentIndex() >= 0)
            PutInt(e, "Mode6", cbDesrAlign->currentData().toInt());
        const bool standard = style ? style->Standard : IsStdSymbolTransfer(Get(e, "Transfer2").AsUnknown());
        if (rbDescrStyle1->isChecked()) {
            // Without a style transfer, neither the mode nor the value of a fixed style is
            // touched, so the entry keeps its stored style.
            if (style) {
                // Tells a fixed style of the standard transfer from one of another transfer;
                // BuildDescriptionPages treats both as the fixed choice.
                PutInt(e, "Mode2", standard ? smConstant : smConstantOther);
                if (cbDStyleVal->currentIndex() >= 0)
                    Put(e, "Value2", SymbolComboValue(cbDStyleVal));
            }
        } else if (rbDescrStyle2->isChecked()) {
            // Follows the same split as the colour column, with the standard transfer in the place
            // of the protected one.
            PutInt(e, "Mode2", standard ? smColumn : smColumnTransfer);
            if (cbDStyleDB->currentIndex() >= 0)
                Put(e, "Value2", OleVariant(cbDStyleDB->currentText()));
        }
    }
    // Writing the flags once more at the end makes sure that the entries finish with them,
    // whatever the writes in between have done.
    writeShown();
}
