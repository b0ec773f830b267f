/*
 * Lets the user choose between no fill and a solid colour, with the current tab page standing for
 * the choice. EditFill shows the element's fill, runs the dialog and stores the result in the
 * element only on OK. On the way out, done checks the typed colour and leaves it in FTypedColor,
 * from which StoreFill takes it, so StoreFill relies on an accepted close.
 */
#include "symboleditor/dialogs/fGetFill.h"

#include "platform/uModalRunner.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymRender.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

TGetFillF::TGetFillF(QWidget *Owner)
    : TColorPageF(Owner, QStringLiteral("GetFillF"))
{
    Pages->setObjectName(QStringLiteral("pgFill"));
    auto *grid = new QGridLayout(tsSolid);
    grid->addWidget(laSColor, 0, 0);
    grid->addWidget(eSColor, 0, 1);
    grid->addWidget(btSColor, 0, 2);
    grid->addWidget(iSColor, 1, 1, 1, 2);
    grid->setRowStretch(2, 1);
}

void TGetFillF::ShowFill(const TShapeElement_ &Element)
{
    const auto *solid = dynamic_cast<const TFillSolidDef_ *>(Element.Fill.get());
    // A missing fill fails the cast and shows the empty page, as does a fill of another kind.
    if (!solid || solid->Kind != FILL_KIND_SOLID) {
        Pages->setCurrentWidget(tsNone);
        return;
    }
    FColor = solid->Color;
    eSColor->setText(QStringLiteral("#") + ArgbToHex(solid->Color));
    Pages->setCurrentWidget(tsSolid);
}

void TGetFillF::StoreFill(TShapeElement_ &Element)
{
    if (Pages->currentWidget() != tsSolid) {
        Element.ClearFill();
        return;
    }
    const auto *old = dynamic_cast<const TFillSolidDef_ *>(Element.Fill.get());
    // The second colour cannot be edited here, so it is carried over. It is read before
    // SetSolidFill, which may replace the object that old points to.
    const quint32 colorEx = old && old->Kind == FILL_KIND_SOLID ? old->ColorEx : 0;
    Element.SetSolidFill(FTypedColor);
    static_cast<TFillSolidDef_ *>(Element.Fill.get())->ColorEx = colorEx;
}

void TGetFillF::ApplyLanguage()
{
    ApplyCaption(FLanguage, this, QStringLiteral("caGLRGetFillCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    Pages->setTabText(0, LangText(FLanguage, QStringLiteral("caGLRGetFillNone")));
    Pages->setTabText(1, LangText(FLanguage, QStringLiteral("caGLRGetFillSolid")));
    ApplyText(FLanguage, laNone, QStringLiteral("caSLPoEditNone"));
    ApplyText(FLanguage, laSColor, QStringLiteral("caSymLibColor"));
}

void TGetFillF::done(int Result)
{
    // A colour that fails the check keeps the dialog open. Cancel and the page without a fill skip
    // the check.
    if (Result == mrOk && Pages->currentWidget() == tsSolid && !CheckColor(FTypedColor))
        return;
    TColorPageF::done(Result);
}

bool EditFill(QWidget *Owner, TShapeElement_ *Element, IMRLanguageManager *Language, float PixelsPerUnit,
              IDataConvertMR *DataConvert)
{
    Q_UNUSED(PixelsPerUnit);
    if (!Element)
        return false;
    TGetFillF form(Owner);
    form.FLanguage = Language;
    form.FDataConvert = DataConvert;
    form.ShowFill(*Element);
    form.ApplyLanguage();
    form.PaintSwatch();
    if (ShowModal(&form) != mrOk)
        return false;
    form.StoreFill(*Element);
    return true;
}
