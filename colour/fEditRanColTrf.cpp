/*
 * Runs the dialog for one row of the range editor: two bounds, two descriptions and a colour.
 * EditColorRangeItemByDialog loads the caller's values into the form, shows it modally and copies
 * them back only after mrOk, so a cancelled dialog leaves the arguments as they were. In between,
 * OKClick turns the bound texts into Value1 and Value2 and keeps the dialog open while one of them
 * is refused.
 */
#include "colour/fEditRanColTrf.h"

#include "platform/uModalRunner.h"

#include <QLabel>
#include <QLineEdit>

TNewRanItemF::TNewRanItemF(QWidget *Owner, TVariantList *AList, IMRLanguageManager *ALanguageManager, int ADecimals)
    : TColorRowDialog(Owner, QStringLiteral("NewRanItemF"), AList, ALanguageManager, ADecimals, 3035)
{
    auto label = [this](const char *Name, const char *Key, const char *BuiltIn) {
        auto *l = new QLabel(Text(Key, BuiltIn), this);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    auto edit = [this](const char *Name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(Name));
        return e;
    };
    laValue1 = label("laValue1", "caNRIValue1", "&From:");
    eValue1 = edit("eValue1");
    laValue2 = label("laValue2", "caNRIValue2", "&To:");
    eValue2 = edit("eValue2");
    laDescr1 = label("laDescr1", "caNRIDescr1", "Description &1:");
    eDescr1 = edit("eDescr1");
    laDescr2 = label("laDescr2", "caNRIDescr2", "Description &2:");
    eDescr2 = edit("eDescr2");
    laValue1->setBuddy(eValue1);
    laValue2->setBuddy(eValue2);
    laDescr1->setBuddy(eDescr1);
    laDescr2->setBuddy(eDescr2);
    Arrange({laValue1, eValue1, laValue2, eValue2, laDescr1, eDescr1, laDescr2, eDescr2});
}

void TNewRanItemF::OKClick()
{
    // Both texts are parsed into copies, so a refused upper bound does not leave the form with a
    // new Value1 beside an old Value2. For varBoolean the parsing is skipped and the bounds stay
    // as loaded.
    OleVariant lower = Value1, upper = Value2;
    if (List->ValueType != varBoolean && (!TakeValue(eValue1, lower) || !TakeValue(eValue2, upper)))
        return;
    Value1 = lower;
    Value2 = upper;
    SetModalResult(this, mrOk);
}

bool EditColorRangeItemByDialog(QWidget *Owner, TVariantList *List, IMRLanguageManager *LanguageManager,
                                int Decimals, TColor &Color, QString &Description2, QString &Description1,
                                OleVariant &Value2, OleVariant &Value1)
{
    TNewRanItemF form(Owner, List, LanguageManager, Decimals);
    // The values are loaded as well as their texts, because for varBoolean OKClick never reads the
    // edits and these go back to the caller.
    form.Value1 = Value1;
    form.Value2 = Value2;
    form.SetColor(Color);
    form.eDescr1->setText(Description1);
    form.eDescr2->setText(Description2);
    form.eValue1->setText(VarToStr(Value1));
    form.eValue2->setText(VarToStr(Value2));
    form.eValue1->setEnabled(List->ValueType != varBoolean);
    form.eValue2->setEnabled(List->ValueType != varBoolean);
    if (ShowModal(&form) != mrOk)
        return false;
    Color = form.Color;
    Description1 = form.eDescr1->text();
    Description2 = form.eDescr2->text();
    Value1 = form.Value1;
    Value2 = form.Value2;
    return true;
}
