// The control families of the layer dialogs, their symbol and style choices, the writing of expressions and the
// page helpers, shared by the dialog of one layer and the dialog of several layers.
#include "layerdialogs/uMLIPForm.h"

#include "colour/uColorTransfers.h"
#include "datatree/uDataTree.h"
#include "foundation/uDrawText.h"
#include "foundation/uImages.h"
#include "foundation/uMessagesList.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uLayerPageServices.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "outside/uMRFormixIntf.h"
#include "platform/uModalRunner.h"
#include "project/fExpressList.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "project/uMRProjectSettings.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QApplication>
#include <tuple>
#include <QStyle>
#include <QCheckBox>
#include <QDockWidget>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

using namespace mlip;

namespace {

// Supplies the shared machinery behind the layer dialogs: it fills and draws the combos, links
// them to their buttons and number fields, and moves values between controls and view entries. A
// derived form fills its member lists and then calls ConnectMembers, which ties each control to
// the common handlers. Row numbers double as indexes into the application's transfer lists, so the
// fill methods keep the order of those lists. Symbol combos depend on FComboDraws, where
// SetSymbolComboDraw records the draw that later painting, searching and value reading use. The
// application is fetched through App() at each use, and most handlers do nothing when it is null.
constexpr qint32 CursorHourGlassOfChoices = -11;

// Gives the pointer stored with a row, or null for a row outside the combo, so callers can pass
// currentIndex() even when it is -1.
void *ComboItemObject(const QComboBox *Combo, int Index)
{
    return Index >= 0 && Index < Combo->count() ? Combo->itemData(Index).value<void *>() : nullptr;
}

QString ComboItemText(const QComboBox *Combo, int Index)
{
    return Index >= 0 ? Combo->itemText(Index) : QString();
}

} // namespace

TMLIPForm::TMLIPForm(QWidget *Owner)
    : TFormEx(Owner)
{
}

// Paints one row as two truncated texts. The background is filled first, because this painter
// replaces the combo's own drawing and the selection colour has to come from here.
void TMLIPForm::DrawTwoColumns(QPainter &Canvas, const QRect &Rect, bool Selected, const QString &First,
                               const QString &Second)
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

// Call it once, after the member lists are filled: every run adds another set of click
// connections, and a second run would make one click act twice.
void TMLIPForm::ConnectMembers()
{
    for (const TTransferMember &m : TransferMembers) {
        // The click handlers capture this copy rather than the loop reference, so they do not
        // depend on the list element after the loop.
        const TTransferMember member = m;
        // Transfer combos that are plain lists of names keep their own drawing.
        if (auto *combo = qobject_cast<TOwnerDrawComboBox *>(m.Combo))
            combo->OnDrawItem = [this, combo, symbol = m.Symbol](QPainter &Canvas, int Index, const QRect &Rect,
                                                                 bool Selected) {
                if (symbol)
                    cbSymTrfsDrawItem(combo, Canvas, Index, Rect, Selected);
                else
                    cbColTrfsDrawItem(combo, Canvas, Index, Rect, Selected);
            };
        // The four buttons show pictures (a short text where the style has none).
        const std::tuple<QToolButton *, QStyle::StandardPixmap, const char *> pictures[] = {
            {m.New, QStyle::SP_FileIcon, "+"},
            {m.Wizard, QStyle::SP_FileDialogStart, "W"},
            {m.Edit, QStyle::SP_FileDialogDetailedView, "E"},
            {m.Preview, QStyle::SP_FileDialogContentsView, "P"}};
        for (const auto &[button, pixmap, fallback] : pictures) {
            const QIcon icon = button->style()->standardIcon(pixmap, nullptr, button);
            if (icon.isNull())
                button->setText(QLatin1String(fallback));
            else
                button->setIcon(icon);
        }
        connect(m.New, &QToolButton::clicked, this, [this, member] { TransferNewClick(member); });
        connect(m.Wizard, &QToolButton::clicked, this, [this, member] { TransferWizardClick(member); });
        connect(m.Edit, &QToolButton::clicked, this, [this, member] { TransferEditClick(member); });
        connect(m.Preview, &QToolButton::clicked, this, [this, member] { TransferPreviewClick(member); });
    }
    for (const TExpressionMember &m : ExpressionMembers) {
        QLineEdit *edit = m.Edit;
        connect(m.Button, &QAbstractButton::clicked, this, [this, edit] { ChooseExpression(edit); });
    }
    for (const TSymbolPreviewMember &m : SymbolPreviewMembers) {
        // Unlike the transfer combos above, which are tested with qobject_cast, every combo in
        // this list has to be a TOwnerDrawComboBox, because the cast is not checked.
        auto *combo = static_cast<TOwnerDrawComboBox *>(m.Combo);
        combo->OnDrawItem = [this, combo](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
            cbSymValDrawItem(combo, Canvas, Index, Rect, Selected);
        };
        connect(m.Button, &QToolButton::clicked, this, [this, combo] { PreviewComboSymbol(combo); });
        // QComboBox::activated comes only from the user's choice, not from setCurrentIndex, so
        // filling the combo does not disturb the preview. The handler only updates a preview that
        // is already visible and does not open one.
        if (m.FollowsClicks)
            connect(combo, &QComboBox::activated, this, [this, combo] {
                ILayerDialogsHost *app = App();
                if (app && app->IsSymbolPreviewVisible())
                    PreviewComboSymbol(combo);
            });
    }
    for (const TColorButtonMember &m : ColorButtonMembers) {
        const TColorButtonMember member = m;
        m.Button->OnClick = [this, member](QObject *) { ColorButtonClick(member); };
    }
}

// Acts like a click by the user. setChecked alone does not emit clicked, so handlers connected to
// that signal would not run without the explicit emit. A null button is accepted, which
// TransferWizardClick relies on for members without a column button.
void TMLIPForm::CheckRadio(QRadioButton *Radio)
{
    if (!Radio)
        return;
    Radio->setChecked(true);
    emit Radio->clicked(true);
}

// Row i holds list item i, and the drawing, edit and preview handlers use the row number directly
// as the transfer index, so nothing may be sorted, skipped or inserted here. Signals are blocked
// while the rows change. Each combo ends on row 0, or on -1 when the list is empty or there is no
// application.
void TMLIPForm::FillColorTransferCombos()
{
    ILayerDialogsHost *app = App();
    TColorTransfersList *list = app ? app->ColorTransfers() : nullptr;
    for (QComboBox *combo : std::as_const(ColorTransferCombos)) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; list && i < list->Count(); ++i)
            combo->addItem(ColorTransferCaption(list->GetItem(i)), QVariant::fromValue<void *>(list->GetItem(i)));
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

QString TMLIPForm::ColorTransferCaption(const TColorTransferItem *Item) const
{
    if (!Item)
        return QString();
    // The program's own transfer is stored under its internal name; it is shown by the language's name for it, as
    // its editor is titled.
    if (Item->Transfer && Item->Transfer.query<IMirelColorTransfer>()) {
        // Text returns the key itself when there is no language manager, so a result equal to the
        // key counts as no translation and the item's own name is used instead.
        const QString caption = Text(QStringLiteral("msETCTCaption"));
        if (!caption.isEmpty() && caption != QLatin1String("msETCTCaption"))
            return caption;
    }
    return Item->Name;
}

// Refills while keeping each combo's choice. The item pointer is remembered rather than the row,
// so a transfer that moved from row 3 to row 2 is still found. The old pointers are only compared,
// not dereferenced, so one whose item has gone simply leaves the combo on the row the fill chose.
void TMLIPForm::RefillColorTransferCombos()
{
    QList<void *> chosen;
    for (QComboBox *combo : std::as_const(ColorTransferCombos))
        chosen << ComboItemObject(combo, combo->currentIndex());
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

// Does the remembering and the refilling in one pass. A previous choice that is still listed is
// selected again, otherwise row 0, or -1 for an empty list. Signals stay blocked throughout, so
// callers must run their own follow-up steps, as TransferNewClick does.
void TMLIPForm::FillSymbolTransferCombos()
{
    ILayerDialogsHost *app = App();
    TSymbolTransfersList *list = app ? app->SymbolTransfers() : nullptr;
    QList<void *> chosen;
    for (QComboBox *combo : std::as_const(SymbolTransferCombos))
        chosen << ComboItemObject(combo, combo->currentIndex());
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

// Unlike the symbol transfer combos, these do not keep their choice: each call puts them back on
// the first row.
void TMLIPForm::FillStyleTransferCombos()
{
    ILayerDialogsHost *app = App();
    TSymbolTransfersList *list = app ? app->StyleTransfers() : nullptr;
    for (QComboBox *combo : std::as_const(StyleTransferCombos)) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; list && i < list->Count(); ++i)
            combo->addItem(list->GetItem(i)->Name, QVariant::fromValue<void *>(list->GetItem(i)));
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
}

// The cast is unchecked, so the combo must be one whose rows carry colour transfer items. The
// result is null when no row is chosen.
TColorTransferItem *TMLIPForm::ChosenColorTransfer(QComboBox *Combo) const
{
    return static_cast<TColorTransferItem *>(ComboItemObject(Combo, Combo->currentIndex()));
}

TSymbolTransfersItem *TMLIPForm::ChosenSymbolTransfer(QComboBox *Combo) const
{
    return static_cast<TSymbolTransfersItem *>(ComboItemObject(Combo, Combo->currentIndex()));
}

// The left column comes from the combo's row and the right one from the application's list at the
// same index, so the two columns match only while both have the same order.
void TMLIPForm::cbColTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                             bool Selected)
{
    ILayerDialogsHost *app = App();
    TColorTransferItem *item = app ? app->ColorTransfers()->GetItem(Index) : nullptr;
    DrawTwoColumns(Canvas, Rect, Selected, ComboItemText(Combo, Index), item ? Text(item->GetKindKey()) : QString());
}

void TMLIPForm::cbSymTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                             bool Selected)
{
    ILayerDialogsHost *app = App();
    TSymbolTransfersItem *item = app ? app->SymbolTransfers()->GetItem(Index) : nullptr;
    DrawTwoColumns(Canvas, Rect, Selected, ComboItemText(Combo, Index), item ? Text(item->GetKindKey()) : QString());
}

void TMLIPForm::cbStyleTrfsDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                               bool Selected)
{
    ILayerDialogsHost *app = App();
    TSymbolTransfersItem *item = app ? app->StyleTransfers()->GetItem(Index) : nullptr;
    DrawTwoColumns(Canvas, Rect, Selected, ComboItemText(Combo, Index), item ? Text(item->GetKindKey()) : QString());
}

void TMLIPForm::TransferNewClick(const TTransferMember &Member)
{
    ILayerDialogsHost *app = App();
    if (!app)
        return;
    if (!Member.Symbol) {
        const qint32 index = TLayerPageServices::NewColorTransferByDialog(this, app);
        if (index < 0)
            return;
        // The editor runs before the refill because the rows copy the transfer's name when they
        // are filled, so a name changed in the editor appears at once.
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
    // A negative Geometry in the member means that the form decides, through GeometrySubtype().
    app->EditSymbolTransfer(index, Member.Geometry < 0 ? GeometrySubtype() : Member.Geometry);
    FillSymbolTransferCombos();
    Member.Combo->setCurrentIndex(index);
    if (Member.SymbolValuesStep)
        Member.SymbolValuesStep();
    if (Member.StateSteps)
        Member.StateSteps();
    // The row is chosen a second time because the steps above may have touched the combo. The new
    // transfer has to be the chosen one at the end.
    Member.Combo->setCurrentIndex(index);
}

void TMLIPForm::TransferWizardClick(const TTransferMember &Member)
{
    ILayerDialogsHost *app = App();
    if (!app)
        return;
    QString text;
    // The preset follows the checked source button: the chosen column, else the typed column name,
    // else the expression. With no source button checked the wizard starts with an empty text.
    if (Member.ColumnRadio && Member.ColumnRadio->isChecked() && Member.ColumnCombo
        && Member.ColumnCombo->currentIndex() >= 0)
        text = Member.ColumnCombo->currentText();
    else if (Member.ColumnRadio && Member.ColumnRadio->isChecked() && Member.ColumnEdit)
        text = Member.ColumnEdit->text();
    else if (Member.ExpressionRadio && Member.ExpressionRadio->isChecked())
        text = Member.ExpressionEdit->text();
    bool expression = Member.ExpressionRadio && Member.ExpressionRadio->isChecked();
    bool edit = false;
    const qint32 index = Member.Symbol
                             ? TLayerPageServices::RunSymbolTransferWizard(this, app, FamilyLayer(), expression, text, edit)
                             : TLayerPageServices::RunColorTransferWizard(this, app, FamilyLayer(), expression, text, edit);
    // A negative index means that no transfer was made, and the dialog is left exactly as it was.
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
    // The new transfer is selected before the steps run, so that steps which read the combo see it
    // and not the earlier choice.
    Member.Combo->setCurrentIndex(index);
    steps();
    if (!text.isEmpty()) {
        if (expression && Member.ExpressionRadio) {
            // The order matters: the button is checked, the steps bring the controls in line with
            // it, and only then is the text written, so that nothing the steps do to the field can
            // replace it.
            CheckRadio(Member.ExpressionRadio);
            steps();
            Member.ExpressionEdit->setText(text);
        } else {
            CheckRadio(Member.ColumnRadio);
            steps();
            // A member has either a free column field or a column list. SelectColumn accepts a
            // null combo, so a member with neither is left alone.
            if (Member.ColumnEdit)
                Member.ColumnEdit->setText(text);
            else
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

void TMLIPForm::TransferEditClick(const TTransferMember &Member)
{
    ILayerDialogsHost *app = App();
    const int index = Member.Combo->currentIndex();
    if (!app || index < 0)
        return;
    if (!Member.Symbol) {
        app->EditColorTransfer(index);
        return;
    }
    // The symbol values are rebuilt only when the editor reports a change. After a cancelled edit
    // the symbol chosen in the dialog therefore stays.
    if (app->EditSymbolTransfer(index, 0) && Member.SymbolValuesStep)
        Member.SymbolValuesStep();
}

void TMLIPForm::TransferPreviewClick(const TTransferMember &Member)
{
    ILayerDialogsHost *app = App();
    const int index = Member.Combo->currentIndex();
    // Without a chosen transfer there is nothing to preview.
    if (!app || index < 0)
        return;
    if (!Member.Symbol) {
        app->PreviewColorTransfer(index);
        return;
    }
    TSymbolTransfersItem *item = app->SymbolTransfers()->GetItem(index);
    const ComPtr<IMRLanguageManager> lm = app->LanguageManager();
    // The preview is tried first, and the warning is added only when it answers false and a
    // message list exists.
    if (!TLayerPageServices::PreviewSymbolTransfer(this, item, hcMLIPreviewSymbolTransfer,
                                                   Member.Geometry < 0 ? GeometrySubtype() : Member.Geometry,
                                                   lm.get())
        && app->MessageList())
        app->MessageList()->AddMessage(48, 0, Text(QStringLiteral("msNoSymbolsInTrf")), Text(QStringLiteral("txWarning")),
                                     QString());
}

// Takes the first row that matches without regard to case, so "WIDTH" finds a column "Width". A
// name that is not found clears the choice instead of leaving an unrelated column selected.
void TMLIPForm::SelectColumn(QComboBox *Combo, const QString &Name)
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

void TMLIPForm::ChooseExpression(QLineEdit *Edit)
{
    ILayerDialogsHost *app = App();
    TExpressionList_ *list = app && app->GetProject() ? app->GetProject()->Expressions1() : nullptr;
    if (!app || !list)
        return;
    TMapLegendItem_ *layer = FamilyLayer();
    const int index = ShowExpressListForDataItem(this, app->ProjectHost(), list, 0, layer ? layer->GetDataTreeItem() : nullptr, Edit->text());
    // A chosen entry is written as a reference by name: an expression named Width gives ">Width<".
    // The answer -2 empties the field, and any other negative answer, or an index beyond the list,
    // leaves the text alone.
    if (index >= 0 && index < list->Count())
        Edit->setText(QLatin1Char('>') + list->GetItem(index)->Name + QLatin1Char('<'));
    else if (index == -2)
        Edit->clear();
}

// Row i stands for item i of the draw, labelled with its name or its number. Only the pointer is
// recorded, so the draw has to live as long as the combo uses it; when it is replaced this method
// must be called again. A null draw empties the combo.
void TMLIPForm::SetSymbolComboDraw(QComboBox *Combo, TSymbolTransferDraw *Draw, bool Names)
{
    const QSignalBlocker block(Combo);
    FComboDraws.insert(Combo, Draw);
    Combo->clear();
    for (int i = 0; Draw && i < Draw->GetCount(); ++i)
        Combo->addItem(Names ? Draw->Items.GetItem(i)->Name : QString::number(i));
    Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
}

TSymbolTransferDraw *TMLIPForm::SymbolComboDraw(QComboBox *Combo) const
{
    return FComboDraws.value(Combo, nullptr);
}

// Gives the stored value behind the row, not the row number. Without a draw or a chosen row the
// result is an empty variant.
OleVariant TMLIPForm::SymbolComboValue(QComboBox *Combo) const
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    return draw && Combo->currentIndex() >= 0 ? draw->GetItemValue(Combo->currentIndex()) : OleVariant();
}

// A value that the draw does not contain gives position -1, which clears the choice. Signals are
// blocked, so the change handlers do not run.
void TMLIPForm::SelectSymbolComboValue(QComboBox *Combo, const OleVariant &Value)
{
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(SymbolPosition(Combo, Value));
}

int TMLIPForm::SymbolPosition(QComboBox *Combo, const OleVariant &Value) const
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    if (!draw)
        return -1;
    try {
        return draw->Items.IndexOfObj(Value);
    } catch (const std::exception &e) {
        // A stored value that cannot be compared with the draw's values: nothing is chosen.
        qDebug("SymbolPosition - error: %s", qPrintable(ExceptionMessage(e)));
        return -1;
    }
}

void TMLIPForm::cbSymValDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                            bool Selected)
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    if (!draw || Index < 0) {
        // Without a draw or a row there is nothing to paint, but the area still has to be filled,
        // or old pixels could remain visible.
        Canvas.fillRect(Rect, Qt::white);
        return;
    }
    // The closed box is painted on the combo itself; its line has no separator.
    const bool editPart = Canvas.device() == Combo;
    const qint32 state = (Selected ? odSelected : 0) | (editPart ? odComboBoxEdit : 0);
    DrawSymbolTransferItem(Combo, &Canvas, Index, Rect, state, draw, true, false);
}

void TMLIPForm::PreviewComboSymbol(QComboBox *Combo)
{
    ILayerDialogsHost *app = App();
    TSymbolTransferDraw *draw = SymbolComboDraw(Combo);
    if (!app || !draw || Combo->currentIndex() < 0)
        return;
    qint32 number = 0;
    QString fileName;
    if (!draw->GetItemSymbol(Combo->currentIndex(), number, fileName))
        return;
    // The draw names the symbol's library by file, while the preview window wants an index among
    // the open libraries. A symbol whose library is not in that list is not previewed.
    const int library = app->SymbolLibs()->IndexOfFile(fileName);
    if (library < 0)
        return;
    app->ShowSymbolPreview(this, draw->GeometryKind, library, number, 0);
}

void TMLIPForm::ColorButtonClick(const TColorButtonMember &Member)
{
    ILayerDialogsHost *app = App();
    if (!app)
        return;
    // A button paired with a transfer combo offers the colours of the transfer chosen there, the
    // row number serving as its index. Without a combo the standard transfer is used.
    const qint32 transfer = Member.TransferCombo ? Member.TransferCombo->currentIndex() : app->StdColorTransferIndex();
    qint32 chosen = 0;
    if (app->SelectColorByDialog(transfer, qint32(Member.Button->Color()), chosen))
        Member.Button->SetColor(TColor(chosen));
}

// Turns a stored expression handler back into text for an edit field. Plain values, null
// interfaces and interfaces that are not expression handlers all give an empty string.
QString TMLIPForm::EntryExpressionText(const OleVariant &Value) const
{
    if (!Value.IsInterface() || !Value.AsUnknown())
        return QString();
    ILayerDialogsHost *app = App();
    TExpressionList_ *expressions = app && app->GetProject() ? app->GetProject()->Expressions1() : nullptr;
    const ComPtr<IFormixHandler> handler = Value.AsUnknown().query<IFormixHandler>();
    return handler ? GetHandlerExpressionRefOrText(expressions, handler.get()) : QString();
}

// Several stored modes can belong to the same kind of source, and the controls show only the kind.
// When the button, transfer and text are the same as at loading and the kind agrees, the loaded
// mode is returned, so pressing OK without a change does not rewrite it. Any difference, or no
// button at loading, gives TableMode.
qint32 TMLIPForm::KeptSourceMode(const TShownSource &Loaded, const TShownSource &Now, qint32 TableMode)
{
    const bool sameKind = (IsColumnSource(Loaded.Mode) && IsColumnSource(TableMode))
                          || (IsExpressionSource(Loaded.Mode) && IsExpressionSource(TableMode));
    const bool untouched = Loaded.Radio && Loaded.Radio == Now.Radio && Loaded.Transfer == Now.Transfer
                           && Loaded.Text == Now.Text;
    return sameKind && untouched ? Loaded.Mode : TableMode;
}

void TMLIPForm::ClearRadios(std::initializer_list<QRadioButton *> Radios)
{
    for (QRadioButton *r : Radios) {
        // Qt does not let the checked button of an exclusive group be unchecked, so the
        // exclusivity is lifted for the moment of clearing and then restored.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
}

void TMLIPForm::FillSymbolChoice(TSymbolTransfersItem *Transfer, TSymbolTransferDraw *Draw,
                                            QToolButton *Edit, QLabel *NumberLabel, QSpinBox *Number,
                                            QComboBox *Values, bool On, bool StateOnly)
{
    Edit->setEnabled(Transfer && !Transfer->Protected);
    // The number field makes sense only for a standard transfer. The Edit button does not depend
    // on On: it follows only whether there is a transfer and whether that is protected.
    const bool numbered = On && Transfer && Transfer->Standard;
    NumberLabel->setEnabled(numbered);
    SetEditLook(Number, numbered);
    if (numbered && Draw && Draw->GetCount() > 0) {
        const QSignalBlocker block(Number);
        // The limit is the value of the draw's last item: if that is 57, the field accepts no more
        // than 57. It has to be set before the first value is written below, since a spin box
        // clamps to its range.
        Number->setMaximum(IntValue(Draw->GetItemValue(Draw->GetCount() - 1)));
    }
    // With StateOnly the combo is not refilled, so the chosen symbol and the number survive a mere
    // change of state.
    if (StateOnly)
        return;
    SetSymbolComboDraw(Values, Draw);
    // A non-empty combo implies that Draw is not null, because SetSymbolComboDraw adds rows only
    // from a draw.
    if (Values->count() > 0 && Number->isEnabled()) {
        const QSignalBlocker block(Number);
        Number->setValue(IntValue(Draw->GetItemValue(0)));
    }
}

// Carries the choice from the combo to the number field, the reverse of SymbolNumberChanged. Each
// blocks the signals of the control it writes, so the two do not call each other in a circle.
void TMLIPForm::SymbolValuesChanged(QComboBox *Values, QSpinBox *Number)
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Values);
    if (Number->isEnabled() && draw && Values->currentIndex() >= 0) {
        const QSignalBlocker block(Number);
        Number->setValue(IntValue(draw->GetItemValue(Values->currentIndex())));
    }
    ILayerDialogsHost *app = App();
    if (app && app->IsSymbolPreviewVisible())
        PreviewComboSymbol(Values);
}

void TMLIPForm::SymbolNumberChanged(QComboBox *Values, QSpinBox *Number)
{
    {
        const QSignalBlocker block(Values);
        // A number without a matching symbol leaves the combo with no choice. PreviewComboSymbol
        // then returns early, and an open preview keeps showing the previous symbol.
        Values->setCurrentIndex(SymbolPosition(Values, OleVariant(qint32(Number->value()))));
    }
    ILayerDialogsHost *app = App();
    if (app && app->IsSymbolPreviewVisible())
        PreviewComboSymbol(Values);
}

// Stores a text as a prepared expression handler in a named value of the entry. The text is first
// found or added among the project's expressions, and that item is then prepared for the layer's
// table. Without a project, or when the preparation fails, the method returns without storing a
// handler.
void TMLIPForm::ApplyExpressionValue(TMapLegendItem_ *Layer, const ComPtr<IViewEntry> &Target,
                                     const char *ValueName, const QString &Text)
{
    ILayerDialogsHost *app = App();
    const OleVariant current = Get(Target, ValueName);
    // An interface that is not an expression handler is removed first, even if the text then turns
    // out to be blank. An existing handler stays until a new one is ready.
    if (current.IsInterface()
        && !(current.AsUnknown() && current.AsUnknown().query<IFormixHandler>()))
        Put(Target, ValueName, OleVariant::Null());
    // An empty text makes no handler: nothing is added to the project's expressions and the value stays.
    if (Text.trimmed().isEmpty())
        return;
    TExpressionList_ *expressions = app && app->GetProject() ? app->GetProject()->Expressions1() : nullptr;
    const int index = expressions ? expressions->FindOrAddExpression(Text) : -1;
    if (index < 0)
        return;
    const TExpressionItem_ *item = expressions->GetItem(index);
    const ComPtr<ITSimpleFeatureTable> table =
        Layer && Layer->DataEntry ? Layer->DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    ComPtr<IFormixHandler> handler;
    // The application cannot be null here: an index of 0 or more requires an expression list,
    // which was reached through it.
    if (PrepareFormixHandlerForTable(app->ProjectHost(), table, item->Expression, handler) != S_OK || !handler)
        return;
    Put(Target, ValueName, OleVariant::FromUnknown(ComPtr<IUnknown>(handler)));
    // The tag ties the handler to the ID of the project's expression it was made from.
    OleCheck(handler->setTag(OleVariant(quint32(item->ID))));
}

// Without a language manager the key itself is returned, so captions stay recognisable. Form 0
// takes the plain text, and any other number asks for that form of it.
QString LayerDialogText(ILayerDialogsHost *Application, const QString &Key, qint32 Form)
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : ComPtr<IMRLanguageManager>();
    if (!lm)
        return Key;
    return Form == 0 ? lm->getText(Key) : lm->getFormText(Key, Form);
}

// The busy cursor covers only Fill and is removed before the dialog appears. If Fill throws, the
// cursor is popped before the exception goes on, which keeps pushes and pops paired. Apply runs
// only after mrOk, and true is returned only once it has finished.
bool RunLayersDialog(QDialog &Form, ILayerDialogsHost *Application, const std::function<void()> &Fill,
                     const std::function<void()> &Apply)
{
    if (Application)
        Application->PushCursor(-11);
    try {
        Fill();
    } catch (...) {
        if (Application)
            Application->PopCursor();
        throw;
    }
    if (Application)
        Application->PopCursor();
    if (ShowModal(&Form) != mrOk)
        return false;
    Apply();
    return true;
}

QString TMLIPForm::Text(const QString &Key) const
{
    return LayerDialogText(App(), Key);
}

// Only buttons and labels receive the text; other widgets are left unchanged. A label is widened
// at once, because a translation may be longer than the text it was placed with.
void TMLIPForm::SetCaption(QWidget *Control, const QString &Key) const
{
    const QString text = Text(Key);
    if (auto *b = qobject_cast<QAbstractButton *>(Control))
        b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(Control)) {
        l->setText(text);
        FitHandPlacedLabels(l);
    }
}

void TMLIPForm::FitHandPlacedLabels(QWidget *Root)
{
    if (!Root)
        return;
    QList<QLabel *> labels = Root->findChildren<QLabel *>();
    // findChildren does not return the root itself, so a label passed as the root, as SetCaption
    // does, has to be added here.
    if (auto *self = qobject_cast<QLabel *>(Root))
        labels << self;
    for (QLabel *l : std::as_const(labels)) {
        QWidget *parent = l->parentWidget();
        // Wrapped labels, labels whose parent has a layout and labels showing a picture are left
        // alone, since their size is not governed by the length of one line.
        if (l->wordWrap() || !parent || parent->layout() || !l->pixmap().isNull())
            continue;
        const int need = l->sizeHint().width();
        if (l->width() >= need)
            continue;
        // A label grows to its text but not past the parent's right edge. At x 190 in a parent 360
        // wide the room is 170, so a label 40 wide that needs 200 becomes 170. A label is not made
        // narrower.
        const int room = parent->width() > l->x() ? parent->width() - l->x() : need;
        l->resize(std::min(need, std::max(l->width(), room)), std::max(l->height(), l->sizeHint().height()));
    }
}

void TMLIPForm::showEvent(QShowEvent *Event)
{
    // Repeats the fitting just before display, which also covers labels whose text was not set
    // through SetCaption.
    FitHandPlacedLabels(this);
    TFormEx::showEvent(Event);
}

void TMLIPForm::WriteSelectionMode(const ComPtr<IViewEntry> &Entry, qint32 Type, const ComPtr<IViewEntry> &Selected,
                                   const ComPtr<IViewEntry> &Unselected)
{
    PutInt(Entry, "SelectionMode", Type);
    const auto link = [&Entry](const ComPtr<IViewEntry> &Look) {
        Put(Entry, "SelectionEntry", Look ? OleVariant::FromUnknown(ComPtr<IUnknown>(Look)) : OleVariant());
    };
    // The decision rests on the mode the entry gives back after the write, not on Type. The entry
    // is linked to the selected look for 1, 3 and 7, to the unselected look for 2 and 5, and to
    // none for 0, 4 and 6.
    switch (GetInt(Entry, "SelectionMode", -1)) {
    case 1:
    case 3:
        link(Selected);
        break;
    case 2:
    case 5:
        link(Unselected);
        break;
    case 7:
        // Type 7 lives in the dialogs and the legend item only: the entry draws it as 1.
        PutInt(Entry, "SelectionMode", 1);
        link(Selected);
        break;
    case 0:
    case 4:
    case 6:
        link({});
        break;
    default:
        break;
    }
}

QString TMLIPForm::FormText(const QString &Key, qint32 Form) const
{
    return LayerDialogText(App(), Key, Form);
}

qint32 TMLIPForm::ImageIndex(const QString &Name) const
{
    ILayerDialogsHost *app = App();
    TImageList_ *images = app ? app->ImageList() : nullptr;
    return images ? images->GetImageIndex(Name) : -1;
}

void TMLIPForm::SetPageIcon(QLabel *Icon, const QString &Image)
{
    ILayerDialogsHost *app = App();
    TImageList_ *images = app ? app->ImageList() : nullptr;
    const qint32 index = ImageIndex(Image);
    if (images && index >= 0)
        Icon->setPixmap(images->SmallImages.Pixmap(index));
    // The index is recorded even when it is -1 and no picture was set, so the property tells
    // whether the image was found.
    Icon->setProperty("ImageIndex", index);
}

// The page is shown before the message, so the user sees the field concerned, and the focus is set
// after the message box has closed. The result is always false, which lets a check end with
// "return Refuse(...)".
bool TMLIPForm::Refuse(const QString &Message, QWidget *Page, QWidget *Focus, bool WithBeep)
{
    if (WithBeep)
        Beep();
    if (Page)
        ShowPage(Page);
    MessageBox(this, Message, QString(), MB_ICONERROR);
    if (Focus)
        Focus->setFocus();
    return false;
}

void TMLIPForm::FillStyleChoice(QComboBox *Transfers, bool Render, QLabel *NumberLabel, QSpinBox *Number,
                                           QComboBox *Values)
{
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(Transfers);
    TSymbolTransferDraw *draw = transfer ? transfer->PointsDraw.get() : nullptr;
    // The samples are built before the combo is filled from the draw further down. The busy cursor
    // is popped on both the normal and the exception path.
    if (Render && draw) {
        ILayerDialogsHost *app = App();
        qint32 scale = -1, relScale = -1;
        StyleSampleScales(scale, relScale);
        if (app)
            app->PushCursor(CursorHourGlassOfChoices);
        try {
            draw->BuildStyles(scale, relScale);
        } catch (...) {
            if (app)
                app->PopCursor();
            throw;
        }
        if (app)
            app->PopCursor();
    }
    const bool numbered = transfer && transfer->Standard;
    NumberLabel->setEnabled(numbered);
    SetEditLook(Number, numbered);
    if (numbered && draw && draw->GetCount() > 0) {
        const QSignalBlocker block(Number);
        Number->setMaximum(IntValue(draw->GetItemValue(draw->GetCount() - 1)));
    }
    SetSymbolComboDraw(Values, draw);
    if (Values->count() > 0 && Number->isEnabled()) {
        const QSignalBlocker block(Number);
        Number->setValue(IntValue(draw->GetItemValue(0)));
    }
}

// Updates the number field only. Unlike SymbolValuesChanged, it does not touch the symbol preview.
void TMLIPForm::StyleValueChanged(QComboBox *Values, QSpinBox *Number)
{
    TSymbolTransferDraw *draw = SymbolComboDraw(Values);
    if (Number->isEnabled() && draw && Values->currentIndex() >= 0) {
        const QSignalBlocker block(Number);
        Number->setValue(IntValue(draw->GetItemValue(Values->currentIndex())));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Raster edges of several layers

void TMLIPForm::LoadRasterEdges(const TRasterEdgeControls &C, const OleVariant &Mode, const OleVariant &Color,
                                const OleVariant &Symbol)
{
    ILayerDialogsHost *app = App();
    // The project's default colour and symbol are put in first, so the controls hold a sensible
    // choice when the layers share no value. Shared values overwrite them below.
    if (TMRProjectSettings_ *settings = app && app->GetProject() ? app->GetProject()->Settings() : nullptr) {
        C.Color->SetColor(TColor(settings->RasterEdgeColor()));
        const int position = SymbolPosition(C.Symbol, OleVariant(settings->RasterEdgeSymbol()));
        if (position >= 0)
            C.Symbol->setCurrentIndex(position);
    }
    // Anything but the integers 0, 1 and 2 selects Keep. A shared 1 checks Mode1, while a 3 or a
    // value that is not an integer becomes Keep and is not written back.
    const qint32 mode = mlip::IsInt32(Mode) ? Mode.AsInteger() : -1;
    (mode == 0 ? C.Mode0 : mode == 1 ? C.Mode1 : mode == 2 ? C.Mode2 : C.Keep)->setChecked(true);
    C.SetColor->setChecked(mlip::IsInt32(Color));
    if (mlip::IsInt32(Color))
        C.Color->SetColor(TColor(Color.AsInteger()));
    C.SetSymbol->setChecked(mlip::IsInt32(Symbol));
    if (mlip::IsInt32(Symbol)) {
        const QSignalBlocker block(C.Symbol);
        // A shared symbol that is missing from the list leaves its box ticked with no row chosen.
        // ApplyRasterEdges checks for that and leaves the stored symbol alone.
        C.Symbol->setCurrentIndex(SymbolPosition(C.Symbol, Symbol));
    }
}

void TMLIPForm::ApplyRasterEdges(const TRasterEdgeControls &C, const ComPtr<IViewEntry> &Entry) const
{
    // There is no branch for Keep: when it is checked, each layer retains its own mode.
    if (C.Mode0->isChecked())
        mlip::PutInt(Entry, "Value2", 0);
    else if (C.Mode1->isChecked())
        mlip::PutInt(Entry, "Value2", 1);
    else if (C.Mode2->isChecked())
        mlip::PutInt(Entry, "Value2", 2);
    if (C.SetColor->isChecked())
        mlip::PutInt(Entry, "Mode3", qint32(C.Color->Color()));
    if (C.SetSymbol->isChecked() && C.Symbol->currentIndex() >= 0)
        mlip::Put(Entry, "Value3", SymbolComboValue(C.Symbol));
}

// ---------------------------------------------------------------------------------------------------------------
// Visibility and scale range of several layers

void TMLIPForm::SetTriState(QCheckBox *Box, qint32 Merged)
{
    const QSignalBlocker block(Box);
    // A negative value stands for layers that differ and shows the partial state. In the other
    // case the third state is switched off, so the user cannot turn a shared value into "leave as
    // it is".
    if (Merged < 0) {
        Box->setTristate(true);
        Box->setCheckState(Qt::PartiallyChecked);
    } else {
        Box->setTristate(false);
        Box->setCheckState(Merged != 0 ? Qt::Checked : Qt::Unchecked);
    }
}

void TMLIPForm::LoadScaleRange(const TScaleControls &C, const QList<TMapLegendItem_ *> &Layers,
                               const std::function<bool(const TMapLegendItem_ *)> &TakesLocatable)
{
    mlip::TMergedInt visible, locatable, minScale, maxScale;
    bool anyLocatable = false;
    for (TMapLegendItem_ *layer : Layers) {
        visible.Add(layer->IsEntryShown() ? 1 : 0);
        // Only layers accepted by TakesLocatable count, so the others cannot make the box look
        // mixed. If none is accepted, the box is disabled and unticked.
        if (TakesLocatable(layer)) {
            anyLocatable = true;
            locatable.Add(layer->Locatable ? 1 : 0);
        }
        const auto scale = [&](mlip::TMergedInt &Merged, const char *Name) {
            try {
                Merged.Add(mlip::GetInt(layer->MainEntry, Name));
            } catch (const std::exception &e) {
                // A scale that cannot be read differs from the others: the layers keep theirs.
                qDebug("LoadScaleRange %s - error: %s", Name, qPrintable(ExceptionMessage(e)));
                Merged.Add(-1);
            }
        };
        scale(minScale, "MinScale");
        scale(maxScale, "MaxScale");
    }
    SetTriState(C.Visible, visible.Value());
    C.Locatable->setEnabled(anyLocatable);
    SetTriState(C.Locatable, anyLocatable ? locatable.Value() : 0);
    const auto scaleBox = [](QCheckBox *Box, QSpinBox *Spin, qint32 Merged) {
        // A positive scale ticks the box and shows the number, and 0 unticks it. A negative result
        // gives the partial state with 0 in the field, so 5000 shows as ticked with 5000.
        SetTriState(Box, Merged < 0 ? -1 : Merged > 0 ? 1 : 0);
        Spin->setValue(Merged > 0 ? Merged : 0);
    };
    scaleBox(C.MinScale, C.MinSpin, minScale.Value());
    scaleBox(C.MaxScale, C.MaxSpin, maxScale.Value());
}

// A box in the partial state writes nothing, so layers that differed keep their own values. An
// unticked scale box writes 0, which LoadScaleRange shows as unticked again. Locatable must be
// false for a layer that does not take the flag, because the disabled box is unticked and would
// otherwise be written as false.
void TMLIPForm::ApplyScaleRange(const TScaleControls &C, TMapLegendItem_ *Layer, bool Locatable)
{
    if (Locatable && C.Locatable->checkState() != Qt::PartiallyChecked)
        Layer->SetLocatable(C.Locatable->isChecked());
    if (C.MinScale->checkState() != Qt::PartiallyChecked)
        mlip::PutInt(Layer->MainEntry, "MinScale", C.MinScale->isChecked() ? C.MinSpin->value() : 0);
    if (C.MaxScale->checkState() != Qt::PartiallyChecked)
        mlip::PutInt(Layer->MainEntry, "MaxScale", C.MaxScale->isChecked() ? C.MaxSpin->value() : 0);
    if (C.Visible->checkState() != Qt::PartiallyChecked)
        Layer->SetVisible(C.Visible->isChecked());
}
