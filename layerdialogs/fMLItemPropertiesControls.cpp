// The control families of the layer pages: transfer combos with their New, Wizard, Edit and Preview buttons,
// column combos, "..." expression buttons, symbol combos with their preview buttons, and colour buttons. Each family
// is one routine over a table of its members.
#include "layerdialogs/fMLItemProperties70.h"

#include "app/uMirel32.h"
#include "foundation/uDrawText.h"
#include "foundation/uMessagesList.h"
#include "layerdialogs/uLayerPageServices.h"
#include "layerdialogs/uMLIPTools.h"
#include "legend/uMapLegend.h"
#include "outside/uMRAdo.h"
#include "project/fExpressList.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QApplication>
#include <QDockWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

using namespace mlip;

namespace {

// Column value types the column combos list.
constexpr qint32 ctInteger = 3, ctFloat = 5, ctText = 8, ctBoolean = 11;

void *ItemObject(const QComboBox *Combo, int Index)
{
    return Index >= 0 && Index < Combo->count() ? Combo->itemData(Index).value<void *>() : nullptr;
}

QString ItemText(const QComboBox *Combo, int Index)
{
    return Index >= 0 ? Combo->itemText(Index) : QString();
}

// The two columns of a transfer or column combo line: the text, and the second text from the middle on.
void DrawTwoColumns(QPainter &Canvas, const QRect &Rect, bool Selected, const QString &First, const QString &Second)
{
    const QPalette palette = QApplication::palette();
    Canvas.fillRect(Rect, palette.color(Selected ? QPalette::Highlight : QPalette::Base));
    Canvas.setPen(palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
    const int middle = (Rect.right() - Rect.left() - 5) / 2;
    DrawTextTruncated(Canvas, QRect(QPoint(Rect.left() + 5, Rect.top()), QPoint(middle, Rect.bottom())), First,
                      QStringLiteral("..."));
    DrawTextTruncated(Canvas, QRect(QPoint(middle + 5, Rect.top()), QPoint(Rect.right(), Rect.bottom())), Second,
                      QStringLiteral("..."));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The member tables

void TMLItemProperties70F::CreateMembers()
{
    TransferMembers = {
        {cbColTrfs, tbColTrfNew, tbColTrfWiz, tbColTrfEdit, tbColTrfPrev, rbCol2, cbColDB, rbCol4, eColEx, 0, false,
         [this] { ShowColorMode(); }, {}},
        {cbSymTrfs, tbSymTrfNew, tbSymTrfWiz, tbSymTrfEdit, tbSymTrfPrev, rbSym2, cbSymDB, rbSym4, eSymEx, -1, true,
         [this] { ShowSymbolMode(); }, [this] { FillSymbolValues(); }},
    };
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        TransferMembers.append({look->ColorTrfs, look->tbColNew, look->tbColWizard, look->tbColEdit, look->tbColPrev,
                                look->rbC2, look->ColorDB, look->rbC3, look->ColorEx, 0, false, {}, {}});
        TransferMembers.append({look->SymbolTrfs, look->tbSymNew, look->tbSymWizard, look->tbSymEdit,
                                look->tbSymPrev, look->rbS2, look->SymbolDB, look->rbS3, look->SymbolEx,
                                look->Geometry, true, [this, look] { ShowLookControls(*look); },
                                [this, look] { FillLookSymbolValues(*look, false); }});
    }
    TransferMembers.append({cbDescrColTrfs, tbDescrColTrfNew, tbDescrColTrfWiz, tbDescrColTrfEdit, tbDescrColTrfPrev,
                            rbDescrCol2, cbDescrColDb, nullptr, nullptr, 0, false, [this] { ShowDescrColorMode(); },
                            {}});
    ExpressionMembers = {
        {btColEx, eColEx},
        {Button4, eSymEx},
        {Button1, eDesText},
        {Button2, eDesText2},
        {Button3, eDesText3},
    };
    SymbolPreviewMembers = {
        {cbSymVal, tbPreview1, false},
        {cbSelSym, TBXItem1, true},
        {cbUnSelSym, TBXItem2, true},
        {cbSymValLin1, TBXItem3, true},
        {cbSymValLin2, TBXItem4, true},
        {cbMS1S, TBXItem7, true},
        {cbMS2S, TBXItem8, true},
        {cbGridS, TBXItem9, true},
        {cbRasES, TBXItem10, true},
    };
    ColorButtonMembers = {
        {btColVal, cbColTrfs},
        {btSel, nullptr},
        {btUnSel, nullptr},
        {btColLin1Val, nullptr},
        {btColLin2Val, nullptr},
        {btColLin3Val, nullptr},
        {btMS1C, nullptr},
        {btMS2C, nullptr},
        {btGridC, nullptr},
        {cbRasEC, nullptr},
        {btDescrColor, nullptr},
        {btColHalo, nullptr},
    };
    ColorTransferCombos = {cbColTrfs, cbDescrColTrfs};
    SymbolTransferCombos = {cbSymTrfs};
    StyleTransferCombos = {cbStyleTrfs, cbDStyleTrfs};
    ColumnCombos = {cbColDB, cbSymDB, cbStyleDB, cbDescrText, cbDescrText2, cbDescrText3, cbDStyleDB, cbDescrColDb};
    NumericColumnCombos = {cbAngle};
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        ExpressionMembers << TExpressionMember{look->btColorEx, look->ColorEx}
                          << TExpressionMember{look->btSymbolEx, look->SymbolEx};
        SymbolPreviewMembers << TSymbolPreviewMember{look->SymbolValues, look->SymbolPreview, false};
        ColorButtonMembers << TColorButtonMember{look->btColor, look->ColorTrfs};
        ColorTransferCombos << look->ColorTrfs;
        SymbolTransferCombos << look->SymbolTrfs;
        ColumnCombos << look->ColorDB << look->SymbolDB;
    }

    for (const TTransferMember &m : TransferMembers) {
        const TTransferMember member = m;
        // The vertex pages' transfer combos are plain lists of names.
        if (auto *combo = qobject_cast<TOwnerDrawComboBox *>(m.Combo))
            combo->OnDrawItem = [this, combo, symbol = m.Symbol](QPainter &Canvas, int Index, const QRect &Rect,
                                                                 bool Selected) {
                if (symbol)
                    cbSymTrfsDrawItem(combo, Canvas, Index, Rect, Selected);
                else
                    cbColTrfsDrawItem(combo, Canvas, Index, Rect, Selected);
            };
        connect(m.New, &QToolButton::clicked, this, [this, member] { TransferNewClick(member); });
        connect(m.Wizard, &QToolButton::clicked, this, [this, member] { TransferWizardClick(member); });
        connect(m.Edit, &QToolButton::clicked, this, [this, member] { TransferEditClick(member); });
        connect(m.Preview, &QToolButton::clicked, this, [this, member] { TransferPreviewClick(member); });
    }
    cbStyleTrfs->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbStyleTrfsDrawItem(cbStyleTrfs, Canvas, Index, Rect, Selected);
    };
    for (QComboBox *c : ColumnCombos + NumericColumnCombos) {
        auto *combo = static_cast<TOwnerDrawComboBox *>(c);
        combo->OnDrawItem = [this, combo](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
            cbColDBDrawItem(combo, Canvas, Index, Rect, Selected);
        };
    }
    for (const TExpressionMember &m : ExpressionMembers) {
        QLineEdit *edit = m.Edit;
        connect(m.Button, &QAbstractButton::clicked, this, [this, edit] { ChooseExpression(edit); });
    }
    for (const TSymbolPreviewMember &m : SymbolPreviewMembers) {
        auto *combo = static_cast<TOwnerDrawComboBox *>(m.Combo);
        combo->OnDrawItem = [this, combo](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
            cbSymValDrawItem(combo, Canvas, Index, Rect, Selected);
        };
        connect(m.Button, &QToolButton::clicked, this, [this, combo] { PreviewComboSymbol(combo); });
        if (m.FollowsClicks)
            connect(combo, &QComboBox::activated, this, [this, combo] {
                TMirel32_ *app = App();
                if (app && app->IsSymbolPreviewVisible())
                    PreviewComboSymbol(combo);
            });
    }
    for (const TColorButtonMember &m : ColorButtonMembers) {
        const TColorButtonMember member = m;
        m.Button->OnClick = [this, member](QObject *) { ColorButtonClick(member); };
    }
}

void TMLItemProperties70F::CheckRadio(QRadioButton *Radio)
{
    if (!Radio)
        return;
    Radio->setChecked(true);
    emit Radio->clicked(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Transfer combos

void TMLItemProperties70F::FillCombos()
{
    TMirel32_ *app = App();
    const qint32 kind = EntryKind();
    if (kind == VIEWKIND_VECTOR || kind == VIEWKIND_TEXT) {
        FillColorTransferCombos();
        FillSymbolTransferCombos();
        FillStyleTransferCombos();
    }
    TSymbolTransfersItem *standard = app ? app->SymbolTransfers->GetItem(app->StdSymbolTransferIndex) : nullptr;
    const qint32 subtype = kind == VIEWKIND_VECTOR ? GeometrySubtype() : 0;
    if (subtype == 2 || subtype == 5) {
        SetSymbolComboDraw(cbSymValLin1, standard ? standard->PointsDraw.get() : nullptr);
        SetSymbolComboDraw(cbSymValLin2, standard ? standard->PointsDraw.get() : nullptr);
    }
    if (kind == VIEWKIND_MAPSHEET) {
        SetSymbolComboDraw(cbMS1S, standard ? standard->LinesDraw.get() : nullptr);
        SetSymbolComboDraw(cbMS2S, standard ? standard->LinesDraw.get() : nullptr);
    }
    if (kind == VIEWKIND_RASTER) {
        SetSymbolComboDraw(cbRasES, standard ? standard->LinesDraw.get() : nullptr);
        FillRasterDescrTransfers();
    }
}

void TMLItemProperties70F::FillColorTransferCombos()
{
    TMirel32_ *app = App();
    TColorTransfersList *list = app ? app->ColorTransfers.get() : nullptr;
    for (QComboBox *combo : std::as_const(ColorTransferCombos)) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; list && i < list->Count(); ++i)
            combo->addItem(list->GetItem(i)->Name, QVariant::fromValue<void *>(list->GetItem(i)));
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

void TMLItemProperties70F::RefillColorTransferCombos()
{
    QList<void *> chosen;
    for (QComboBox *combo : std::as_const(ColorTransferCombos))
        chosen << ItemObject(combo, combo->currentIndex());
    FillColorTransferCombos();
    for (int i = 0; i < ColorTransferCombos.size(); ++i) {
        QComboBox *combo = ColorTransferCombos[i];
        const int at = chosen[i] ? combo->findData(QVariant::fromValue<void *>(chosen[i])) : -1;
        if (at >= 0) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(at);
        }
    }
}

void TMLItemProperties70F::FillSymbolTransferCombos()
{
    TMirel32_ *app = App();
    TSymbolTransfersList *list = app ? app->SymbolTransfers.get() : nullptr;
    QList<void *> chosen;
    for (QComboBox *combo : std::as_const(SymbolTransferCombos))
        chosen << ItemObject(combo, combo->currentIndex());
    for (int c = 0; c < SymbolTransferCombos.size(); ++c) {
        QComboBox *combo = SymbolTransferCombos[c];
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; list && i < list->Count(); ++i)
            combo->addItem(list->GetItem(i)->Name, QVariant::fromValue<void *>(list->GetItem(i)));
        const int at = chosen[c] ? combo->findData(QVariant::fromValue<void *>(chosen[c])) : -1;
        combo->setCurrentIndex(at >= 0 ? at : (combo->count() > 0 ? 0 : -1));
    }
}

void TMLItemProperties70F::FillStyleTransferCombos()
{
    TMirel32_ *app = App();
    TSymbolTransfersList *list = app ? app->StyleTransfers.get() : nullptr;
    for (QComboBox *combo : std::as_const(StyleTransferCombos)) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; list && i < list->Count(); ++i)
            combo->addItem(list->GetItem(i)->Name, QVariant::fromValue<void *>(list->GetItem(i)));
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

TColorTransferItem *TMLItemProperties70F::ChosenColorTransfer(QComboBox *Combo) const
{
    return static_cast<TColorTransferItem *>(ItemObject(Combo, Combo->currentIndex()));
}

TSymbolTransfersItem *TMLItemProperties70F::ChosenSymbolTransfer(QComboBox *Combo) const
{
    return static_cast<TSymbolTransfersItem *>(ItemObject(Combo, Combo->currentIndex()));
}

void TMLItemProperties70F::cbColTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                             bool Selected)
{
    TMirel32_ *app = App();
    TColorTransferItem *item = app ? app->ColorTransfers->GetItem(Index) : nullptr;
    DrawTwoColumns(Canvas, Rect, Selected, ItemText(Combo, Index), item ? Text(item->GetKindKey()) : QString());
}

void TMLItemProperties70F::cbSymTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                             bool Selected)
{
    TMirel32_ *app = App();
    TSymbolTransfersItem *item = app ? app->SymbolTransfers->GetItem(Index) : nullptr;
    DrawTwoColumns(Canvas, Rect, Selected, ItemText(Combo, Index), item ? Text(item->GetKindKey()) : QString());
}

void TMLItemProperties70F::cbStyleTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                               bool Selected)
{
    TMirel32_ *app = App();
    TSymbolTransfersItem *item = app ? app->StyleTransfers->GetItem(Index) : nullptr;
    DrawTwoColumns(Canvas, Rect, Selected, ItemText(Combo, Index), item ? Text(item->GetKindKey()) : QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Transfer tool buttons

void TMLItemProperties70F::TransferNewClick(const TTransferMember &Member)
{
    TMirel32_ *app = App();
    if (!app)
        return;
    if (!Member.Symbol) {
        const qint32 index = TLayerPageServices::NewColorTransferByDialog(this, app);
        if (index < 0)
            return;
        app->EditColorTransfer(index);
        RefillColorTransferCombos();
        if (Member.StateSteps)
            Member.StateSteps();
        Member.Combo->setCurrentIndex(index);
        return;
    }
    const qint32 index = TLayerPageServices::NewSymbolTransferByDialog(this, app);
    if (index < 0)
        return;
    app->EditSymbolTransfer(index, Member.Geometry < 0 ? GeometrySubtype() : Member.Geometry);
    FillSymbolTransferCombos();
    Member.Combo->setCurrentIndex(index);
    if (Member.SymbolValuesStep)
        Member.SymbolValuesStep();
    if (Member.StateSteps)
        Member.StateSteps();
    Member.Combo->setCurrentIndex(index);
}

void TMLItemProperties70F::TransferWizardClick(const TTransferMember &Member)
{
    TMirel32_ *app = App();
    if (!app)
        return;
    QString text;
    if (Member.ColumnRadio && Member.ColumnRadio->isChecked() && Member.ColumnCombo
        && Member.ColumnCombo->currentIndex() >= 0)
        text = Member.ColumnCombo->currentText();
    else if (Member.ExpressionRadio && Member.ExpressionRadio->isChecked())
        text = Member.ExpressionEdit->text();
    bool expression = Member.ExpressionRadio && Member.ExpressionRadio->isChecked();
    bool edit = false;
    const qint32 index = Member.Symbol
                             ? TLayerPageServices::RunSymbolTransferWizard(this, app, MLItem, expression, text, edit)
                             : TLayerPageServices::RunColorTransferWizard(this, app, MLItem, expression, text, edit);
    if (index < 0)
        return;
    // The state steps: colours run theirs, symbols run the symbol values after the mode (the wizard's order).
    const auto steps = [&Member] {
        if (Member.StateSteps)
            Member.StateSteps();
        if (Member.SymbolValuesStep)
            Member.SymbolValuesStep();
    };
    if (Member.Symbol)
        FillSymbolTransferCombos();
    else
        RefillColorTransferCombos();
    Member.Combo->setCurrentIndex(index);
    steps();
    if (!text.isEmpty()) {
        if (expression && Member.ExpressionRadio) {
            CheckRadio(Member.ExpressionRadio);
            steps();
            Member.ExpressionEdit->setText(text);
        } else {
            CheckRadio(Member.ColumnRadio);
            steps();
            SelectColumn(Member.ColumnCombo, text);
        }
    }
    Member.Combo->setCurrentIndex(index);
    if (edit) {
        if (Member.Symbol)
            app->EditSymbolTransfer(index, 0);
        else
            app->EditColorTransfer(index);
    }
}

void TMLItemProperties70F::TransferEditClick(const TTransferMember &Member)
{
    TMirel32_ *app = App();
    const int index = Member.Combo->currentIndex();
    if (!app || index < 0)
        return;
    if (!Member.Symbol) {
        app->EditColorTransfer(index);
        return;
    }
    if (app->EditSymbolTransfer(index, 0) && Member.SymbolValuesStep)
        Member.SymbolValuesStep();
}

void TMLItemProperties70F::TransferPreviewClick(const TTransferMember &Member)
{
    TMirel32_ *app = App();
    const int index = Member.Combo->currentIndex();
    // Without a chosen transfer there is nothing to preview.
    if (!app || index < 0)
        return;
    if (!Member.Symbol) {
        app->PreviewColorTransfer(index);
        return;
    }
    TSymbolTransfersItem *item = app->SymbolTransfers->GetItem(index);
    const ComPtr<IMRLanguageManager> lm = app->LanguageManager();
    if (!TLayerPageServices::PreviewSymbolTransfer(this, item, hcMLIPreviewSymbolTransfer,
                                                   Member.Geometry < 0 ? GeometrySubtype() : Member.Geometry,
                                                   lm.get())
        && app->MessageList)
        app->MessageList->AddMessage(48, 0, Text(QStringLiteral("msNoSymbolsInTrf")), Text(QStringLiteral("txWarning")),
                                     QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Column combos

void TMLItemProperties70F::FillColumnCombos()
{
    const QList<QComboBox *> all = ColumnCombos + NumericColumnCombos;
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QComboBox *combo : all) {
        blocks.push_back(std::make_unique<QSignalBlocker>(combo));
        combo->clear();
    }
    const ComPtr<ITSimpleFeatureTable> table =
        MLItem && MLItem->DataEntry ? MLItem->DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (table && DataSet) {
        DataSet->open(table);
        const qint32 count = DataSet->fieldCount();
        for (qint32 i = 0; i < count; ++i) {
            const TDataField field = DataSet->field(i);
            const QString name = field.Name.trimmed();
            if (name.isEmpty())
                continue;
            const qint32 code = DBTypeToVarType(field.Type, field.Precision, field.Scale);
            if (code != ctInteger && code != ctFloat && code != ctText && code != ctBoolean)
                continue;
            const QString upper = QLocale().toUpper(name);
            for (QComboBox *combo : std::as_const(ColumnCombos))
                combo->addItem(upper, code);
            if (code == ctInteger || code == ctFloat)
                for (QComboBox *combo : std::as_const(NumericColumnCombos))
                    combo->addItem(upper, code);
        }
        DataSet->close();
    }
    for (QComboBox *combo : all)
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void TMLItemProperties70F::cbColDBDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                           bool Selected)
{
    QString type;
    switch (Index >= 0 ? Combo->itemData(Index).toInt() : 0) {
    case ctInteger:
        type = Text(QStringLiteral("caNumberFieldType"));
        break;
    case ctFloat:
        type = Text(QStringLiteral("caFloatFieldType"));
        break;
    case ctText:
        type = Text(QStringLiteral("caStringFieldType"));
        break;
    case ctBoolean:
        type = Text(QStringLiteral("caBoolFieldType"));
        break;
    default:
        break;
    }
    DrawTwoColumns(Canvas, Rect, Selected, ItemText(Combo, Index), type);
}

qint32 TMLItemProperties70F::ChosenColumnType(QComboBox *Combo) const
{
    return Combo->currentIndex() >= 0 ? Combo->currentData().toInt() : 0;
}

void TMLItemProperties70F::SelectColumn(QComboBox *Combo, const QString &Name)
{
    if (!Combo)
        return;
    for (int i = 0; i < Combo->count(); ++i)
        if (Combo->itemText(i).compare(Name, Qt::CaseInsensitive) == 0) {
            Combo->setCurrentIndex(i);
            return;
        }
    Combo->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------------------------------------------
// Expression buttons

void TMLItemProperties70F::ChooseExpression(QLineEdit *Edit)
{
    TMirel32_ *app = App();
    TExpressionList_ *list = app && app->Project ? app->Project->Expressions1() : nullptr;
    if (!app || !list)
        return;
    const int index = ShowExpressListForDataItem(this, app, list, 0, MLItem->GetDataTreeItem(), Edit->text());
    if (index >= 0 && index < list->Count())
        Edit->setText(QLatin1Char('>') + list->GetItem(index)->Name + QLatin1Char('<'));
    else if (index == -2)
        Edit->clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol combos

void TMLItemProperties70F::SetSymbolComboDraw(QComboBox *Combo, TSymbolTransferDraw *Draw, bool Names)
{
    const QSignalBlocker block(Combo);
    FComboDraws.insert(Combo, Draw);
    Combo->clear();
    for (int i = 0; Draw && i < Draw->GetCount(); ++i)
        Combo->addItem(Names ? Draw->Items.GetItem(i)->Name : QString::number(i));
    Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
}

TSymbolTransferDraw *TMLItemProperties70F::SymbolComboDraw(QComboBox *Combo) const
{
    return FComboDraws.value(Combo, nullptr);
}

OleVariant TMLItemProperties70F::SymbolComboValue(QComboBox *Combo) const
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    return draw && Combo->currentIndex() >= 0 ? draw->GetItemValue(Combo->currentIndex()) : OleVariant();
}

void TMLItemProperties70F::SelectSymbolComboValue(QComboBox *Combo, const OleVariant &Value)
{
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(SymbolPosition(Combo, Value));
}

int TMLItemProperties70F::SymbolPosition(QComboBox *Combo, const OleVariant &Value) const
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    if (!draw)
        return -1;
    try {
        return draw->Items.IndexOfObj(Value);
    } catch (const std::exception &e) {
        // A stored value that cannot be compared with the draw's values: nothing is chosen.
        qDebug("SymbolPosition - error: %s", qPrintable(ErrorText(e)));
        return -1;
    }
}

void TMLItemProperties70F::cbSymValDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                            bool Selected)
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    if (!draw || Index < 0) {
        Canvas.fillRect(Rect, Qt::white);
        return;
    }
    // The closed box is painted on the combo itself; its line has no separator.
    const bool editPart = Canvas.device() == Combo;
    const qint32 state = (Selected ? odSelected : 0) | (editPart ? odComboBoxEdit : 0);
    DrawSymbolTransferItem(Combo, &Canvas, Index, Rect, state, draw, true, false);
}

void TMLItemProperties70F::PreviewComboSymbol(QComboBox *Combo)
{
    TMirel32_ *app = App();
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    if (!app || !draw || Combo->currentIndex() < 0)
        return;
    qint32 number = 0;
    QString fileName;
    if (!draw->GetItemSymbol(Combo->currentIndex(), number, fileName))
        return;
    const int library = app->SymbolLibs()->IndexOfFile(fileName);
    if (library < 0)
        return;
    app->ShowSymbolPreview(this, draw->GeometryKind, library, number, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Colour buttons

void TMLItemProperties70F::ColorButtonClick(const TColorButtonMember &Member)
{
    TMirel32_ *app = App();
    if (!app)
        return;
    const qint32 transfer = Member.TransferCombo ? Member.TransferCombo->currentIndex() : app->StdColorTransferIndex;
    qint32 chosen = 0;
    if (app->SelectColorByDialog(transfer, qint32(Member.Button->Color()), chosen))
        Member.Button->SetColor(TColor(chosen));
}
