// The pages of text layers: the text-style page of its own, and the colour, selection, angle and transparency
// pages of vector layers with what texts do differently on them. Also the text-style samples that the text,
// description and raster description pages share.
#include "layerdialogs/fMLItemProperties70.h"

#include "app/uMirel32.h"
#include "datatree/uDataTree.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindow.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <cmath>

using namespace mlip;

void TMLItemProperties70F::CreateTextStylePage()
{
    tsTextStyle = AddPage("tsTextStyle", hcMLITextStyle);
    tsTextStyle->resize(385, 341);
    NewSection(tsTextStyle, laTextStyle, imTextStyle, bTextStyle, "laTextStyle", "imTextStyle", "bTextStyle",
               "Text style", 4);
    SectionHeaders << qMakePair(laTextStyle, bTextStyle);
    rbTStyle1 = NewRadio(tsTextStyle, "rbTStyle1", 24, 28);
    rbTStyle2 = NewRadio(tsTextStyle, "rbTStyle2", 200, 28);
    rbTStyle3 = NewRadio(tsTextStyle, "rbTStyle3", 24, 48);
    laStyleTrfs = NewLabel(tsTextStyle, "laStyleTrfs", "Style transfer", 24, 76);
    cbStyleTrfs = NewCombo(tsTextStyle, "cbStyleTrfs", 16, QRect(24, 92, 250, 22));
    nbStyle = NewNotebook(tsTextStyle, "nbStyle", QRect(16, 122, 361, 110));
    QWidget *byVal = NewNotebookPage(nbStyle, "byVal");
    laStyleVal = NewLabel(byVal, "laStyleVal", "Style", 8, 6);
    cbStyleVal = NewCombo(byVal, "cbStyleVal", 70, QRect(8, 22, 220, 76));
    cbStyleVal->setMaxVisibleItems(3);
    laStyleNum = NewLabel(byVal, "laStyleNum", "Number", 240, 6);
    seStyleNum = new QSpinBox(byVal);
    seStyleNum->setObjectName(QStringLiteral("seStyleNum"));
    seStyleNum->setRange(0, 0);
    seStyleNum->setGeometry(240, 22, 101, 21);
    QWidget *byDB = NewNotebookPage(nbStyle, "byDB");
    laStyleDB = NewLabel(byDB, "laStyleDB", "Column", 8, 6);
    cbStyleDB = NewCombo(byDB, "cbStyleDB", 16, QRect(144, 2, 209, 22));
    NewNotebookPage(nbStyle, "byMirel");
    cbTranspText = NewCheck(tsTextStyle, "cbTranspText", 24, 240);

    cbStyleVal->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbSymValDrawItem(cbStyleVal, Canvas, Index, Rect, Selected);
    };
    for (QRadioButton *r : {rbTStyle1, rbTStyle2, rbTStyle3})
        connect(r, &QRadioButton::clicked, this, [this] { rbTStyle1Click(); });
    connect(cbStyleTrfs, &QComboBox::currentIndexChanged, this, [this] { cbStyleTrfsChange(); });
    connect(cbStyleVal, &QComboBox::currentIndexChanged, this, [this] { cbStyleValChange(); });
    connect(seStyleNum, &QSpinBox::valueChanged, this, [this] { seStyleNumChange(); });
}

void TMLItemProperties70F::SetTextStyleCaptions()
{
    laTextStyle->setText(Text(QStringLiteral("caMLIPDisplayTextStyle")));
    rbTStyle1->setText(Text(QStringLiteral("caMLIPDisplayColSymType0")));
    rbTStyle2->setText(Text(QStringLiteral("caMLIPDisplayColSymType2")));
    rbTStyle3->setText(Text(QStringLiteral("caMLIPDisplayColSymType3")));
    laStyleTrfs->setText(Text(QStringLiteral("caMLIStyleTransfer")));
    laStyleVal->setText(Text(QStringLiteral("caMLIStyleValue")));
    laStyleNum->setText(Text(QStringLiteral("caMLIStyleNumber")));
    laStyleDB->setText(Text(QStringLiteral("caMLIPDisplayVectorAttrib")));
    cbTranspText->setText(Text(QStringLiteral("caMLIPTransparentSymbol")));
    // The text angle is set on the point page.
    SetPointCaptions();
}

bool TMLItemProperties70F::OwnBlockTextTable() const
{
    TDataItem_ *item = MLItem ? static_cast<TDataItem_ *>(MLItem->GetDataTreeItem()) : nullptr;
    return item && item->IsMirelBlockTextTable();
}

// ---------------------------------------------------------------------------------------------------------------
// Building

void TMLItemProperties70F::BuildTextPages()
{
    TMirel32_ *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    FillColumnCombos();

    // The colour: as for vector layers; texts take their colour from the style library.
    AddNode(nullptr, QStringLiteral("caMLIPDisplayVectorColor"), QStringLiteral("_color"), tsColor);
    SetPageIcon(imColor, QStringLiteral("_color"));
    LoadColorPage();
    cbColSym->setText(Text(QStringLiteral("caMLIPUseColorFromStyleLib")));

    // The text style.
    AddNode(nullptr, QStringLiteral("caMLIPDisplayTextStyle"), QStringLiteral("_text"), tsTextStyle);
    SetPageIcon(imTextStyle, QStringLiteral("_text"));
    {
        const OleVariant transfer = Get(entry, "Transfer2");
        const int at = app && transfer.IsInterface() ? app->StyleTransfers->IndexOfTransfer(transfer.AsUnknown()) : -1;
        const QSignalBlocker block(cbStyleTrfs);
        cbStyleTrfs->setCurrentIndex(at >= 0 ? at : (cbStyleTrfs->count() > 0 ? 0 : -1));
    }
    ClearRadios({rbTStyle1, rbTStyle2, rbTStyle3});
    FillTextStyles();
    ShowTextStyleMode();
    const OleVariant styleValue = Get(entry, "Value2");
    const bool fromData = GetBool(entry, "Value6");
    switch (GetInt(entry, "Mode2", -1)) {
    case smConstant:
    case smConstantOther:
        if (!OwnBlockTextTable() && fromData && IsInt32(styleValue, true)
            && (IntValue(styleValue) == 0 || IntValue(styleValue) == 1)) {
            CheckRadio(rbTStyle3);
        } else {
            CheckRadio(rbTStyle1);
            {
                const QSignalBlocker block(cbStyleVal);
                cbStyleVal->setCurrentIndex(SymbolPosition(cbStyleVal, styleValue));
            }
            ShowTextStyleNumber();
        }
        break;
    case smColumn:
    case smColumnTransfer:
        CheckRadio(rbTStyle2);
        SelectColumn(cbStyleDB, styleValue.IsString() ? styleValue.AsString() : QString());
        if (fromData)
            CheckRadio(rbTStyle3);
        break;
    default:
        break;
    }
    rbTStyle3->setEnabled(MLItem->DataTextStyle);
    cbTranspText->setChecked(GetBool(entry, "Transparent"));

    // The selection looks (colours only), the angle and the transparency.
    BuildSelectPage();
    BuildPointPage();
    AddTransparencyNode(entry);
}

// ---------------------------------------------------------------------------------------------------------------
// Control states

void TMLItemProperties70F::FillTextStyles()
{
    FillStyleChoice(cbStyleTrfs, rbTStyle1->isChecked(), laStyleNum, seStyleNum, cbStyleVal);
}

void TMLItemProperties70F::ShowTextStyleMode()
{
    if (rbTStyle1->isChecked()) {
        nbStyle->setCurrentIndex(0);
        FillTextStyles();
    } else if (rbTStyle2->isChecked()) {
        nbStyle->setCurrentIndex(1);
    } else if (rbTStyle3->isChecked()) {
        nbStyle->setCurrentIndex(2);
    }
}

void TMLItemProperties70F::ShowTextStyleNumber()
{
    StyleValueChanged(cbStyleVal, seStyleNum);
}

void TMLItemProperties70F::seStyleNumChange()
{
    const QSignalBlocker block(cbStyleVal);
    cbStyleVal->setCurrentIndex(SymbolPosition(cbStyleVal, OleVariant(qint32(seStyleNum->value()))));
}

void TMLItemProperties70F::StyleSampleScales(qint32 &Scale, qint32 &RelScale) const
{
    const auto *window =
        MLItem && MLItem->Legend ? static_cast<const TMapWindow_ *>(MLItem->Legend->MapWindow) : nullptr;
    const double scale = window ? window->Scale() : 0;
    Scale = std::isfinite(scale) ? qint32(std::lround(scale)) : 0;
    RelScale = window ? window->RelScale() : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Checking and applying

bool TMLItemProperties70F::ValidateTextPages()
{
    // A column source needs a column: an empty column name would draw nothing.
    if (rbCol2->isChecked() && cbColDB->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), tsColor, cbColDB);
    if (rbTStyle2->isChecked() && cbStyleDB->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), tsTextStyle, cbStyleDB);
    if (rbPAngle2->isChecked() && cbAngle->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), tsPoint, cbAngle);
    return !MLItem->DescriptionEntry || ValidateDescriptionColumns();
}

void TMLItemProperties70F::ApplyTextPages()
{
    const ComPtr<IViewEntry> entry = Entry();
    // A project without style transfers keeps the stored style transfer (and the style with it).
    TSymbolTransfersItem *style = ChosenSymbolTransfer(cbStyleTrfs);
    ApplyColorPage();
    if (style && style->Transfer)
        Put(entry, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(style->Transfer)));
    Put(entry, "Transparent", OleVariant(cbTranspText->isChecked()));

    const bool standard = style ? style->Standard : IsStdSymbolTransfer(Get(entry, "Transfer2").AsUnknown());
    const bool ownBlock = OwnBlockTextTable();
    if (rbTStyle1->isChecked()) {
        if (style) {
            PutInt(entry, "Mode2", standard ? smConstant : smConstantOther);
            // A style left without a choice keeps the stored style.
            if (cbStyleVal->currentIndex() >= 0)
                Put(entry, "Value2", SymbolComboValue(cbStyleVal));
        }
    } else if (rbTStyle2->isChecked()) {
        PutInt(entry, "Mode2", standard ? smColumn : smColumnTransfer);
        Put(entry, "Value2", OleVariant(cbStyleDB->currentText()));
    } else if (rbTStyle3->isChecked()) {
        if (ownBlock) {
            PutInt(entry, "Mode2", smColumn);
            Put(entry, "Value2", OleVariant(QStringLiteral("_TXTSTYLE")));
        } else {
            PutInt(entry, "Mode2", smConstant);
            PutInt(entry, "Value2", 0);
        }
    }
    bool fromData = false;
    if (ownBlock)
        fromData = rbTStyle3->isChecked();
    else if (rbTStyle3->isEnabled() && rbTStyle3->isChecked())
        fromData = MLItem->DataTextStyle;
    Put(entry, "Value6", OleVariant(fromData));

    ApplySelectPage();
    ApplyPointPage();
    ApplyTransparencyPage();
}
