/*
 * Builds the dialog that asks for one new row of a range symbol transfer: two bounds, two
 * descriptions and a symbol. EditSymbolRangeItemByDialog copies the caller's start values into the
 * fields, runs the dialog and copies the results back on OK only. The symbol part and the parsing
 * of the bounds come from TSymbolRowDialog.
 */
#include "transfers/fEditRanSymTrf.h"

#include "foundation/uClassesEx.h"
#include "platform/uModalRunner.h"
#include "transfers/uSampleLists.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// The base constructor has made the library and symbol controls but no layout. Arrange must come
// after the fields here, as it stacks them above those controls and gives every child control its
// help topic.
TNewSymRanItemF::TNewSymRanItemF(QWidget *Owner, ITransfersApplication *AApplication, TVariantList *AList,
                                 qint32 AKind, int ADecimals)
    : TSymbolRowDialog(Owner, "NewSymRanItemF", AApplication, AList, AKind, ADecimals, 3045)
{
    laVal1 = NamedControl(new QLabel(Text("caNRIValue1", "&From:"), this), "laVal1");
    eVal1 = NamedControl(new QLineEdit(this), "eVal1");
    laDes1 = NamedControl(new QLabel(Text("caNRIDescr1", "Description &1:"), this), "laDes1");
    eDes1 = NamedControl(new QLineEdit(this), "eDes1");
    laVal2 = NamedControl(new QLabel(Text("caNRIValue2", "&To:"), this), "laVal2");
    eVal2 = NamedControl(new QLineEdit(this), "eVal2");
    laDes2 = NamedControl(new QLabel(Text("caNRIDescr2", "Description &2:"), this), "laDes2");
    eDes2 = NamedControl(new QLineEdit(this), "eDes2");
    laVal1->setBuddy(eVal1);
    laDes1->setBuddy(eDes1);
    laVal2->setBuddy(eVal2);
    laDes2->setBuddy(eDes2);
    auto *fields = new QGridLayout;
    fields->addWidget(laVal1, 0, 0);
    fields->addWidget(laDes1, 0, 1);
    fields->addWidget(eVal1, 1, 0);
    fields->addWidget(eDes1, 1, 1);
    fields->addWidget(laVal2, 2, 0);
    fields->addWidget(laDes2, 2, 1);
    fields->addWidget(eVal2, 3, 0);
    fields->addWidget(eDes2, 3, 1);
    Arrange(fields);
    resize(386, 375);
}

// Parses both bounds into local copies and stores them only after the symbol has passed too, so a
// refused OK leaves Value1 and Value2 as they were. The copies start from the old values because
// TakeValue leaves a bound alone when the type is not string, integer or double.
void TNewSymRanItemF::FormCloseQuery(bool &CanClose)
{
    CanClose = false;
    OleVariant lower = Value1, upper = Value2;
    if (!TakeValue(eVal1, lower) || !TakeValue(eVal2, upper))
        return;
    if (!CheckSymbol())
        return;
    Value1 = lower;
    Value2 = upper;
    CanClose = true;
}

bool EditSymbolRangeItemByDialog(QWidget *Owner, ITransfersApplication *Application, TVariantList *List, qint32 Kind,
                                 int Decimals, qint32 &SymbolPosition, qint32 &LibIndex, QString &Description2,
                                 QString &Description1, OleVariant &Value2, OleVariant &Value1)
{
    TNewSymRanItemF form(Owner, Application, List, Kind, Decimals);
    form.Value1 = Value1;
    form.Value2 = Value2;
    form.eVal1->setText(form.StartText(Value1));
    form.eVal2->setText(form.StartText(Value2));
    form.eDes1->setText(Description1);
    form.eDes2->setText(Description2);
    form.FillSymbols(LibIndex, SymbolPosition);
    if (ShowModal(&form) != mrOk)
        return false;
    Description1 = form.eDes1->text();
    Description2 = form.eDes2->text();
    Value1 = form.Value1;
    Value2 = form.Value2;
    LibIndex = form.ChosenLibrary();
    SymbolPosition = form.ChosenPosition();
    return true;
}
