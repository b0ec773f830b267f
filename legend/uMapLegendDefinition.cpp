// The look of a layer prescribed by the project definition of its table.
#include "legend/uMapLegend.h"

#include "outside/uMRFormixIntf.h"

#include "app/uMirel32.h"
#include "outside/uMRDataMgrIntf.h"
#include "platform/uComObj.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"

#include <QFileInfo>
#include <numbers>

namespace {

void Set(const ComPtr<IViewEntry> &Entry, const char *Name, const OleVariant &Value)
{
    OleCheck(Entry->setProperty(QLatin1String(Name), Value));
}
void SetI(const ComPtr<IViewEntry> &Entry, const char *Name, qint32 Value) { Set(Entry, Name, OleVariant(Value)); }

void Warn(TMirel32_ *App, const char *Key, const QString &Argument)
{
    if (!App)
        return;
    const QString text = FormatMessage(App->GetLangText(QLatin1String(Key)), {Argument});
    App->ShowMsg(48, 0, text, App->GetLangText(QStringLiteral("txWarning"), QStringLiteral("Warning")), QString());
}

// A value that holds an object other than an expression handler is cleared first.
void ClearNonHandler(const ComPtr<IViewEntry> &Entry, const char *Name)
{
    const OleVariant value = Entry->getProperty(QLatin1String(Name));
    if (value.IsInterface() && !value.AsUnknown().query<IFormixHandler>())
        Set(Entry, Name, OleVariant::Null());
}

} // namespace

qint32 TMapLegendItem_::DescriptionAlignment(qint32 Position)
{
    static const qint32 codes[] = {8, 14, 10, 24, 30, 26, 0, 6, 2};
    return Position >= 0 && Position <= 8 ? codes[Position] : 8;
}

void TMapLegendItem_::ApplyTableDefinition(const ComPtr<ITSimpleFeatureTable> &Data, const ComPtr<IViewEntry> &Entry,
                                           bool ApplyColour, bool ApplySymbol)
{
    TMirel32_ *app = GetApplication();
    if (!Data || !Entry || !app || !app->Project || !app->Project->ProjectDef)
        return;
    const auto db = Data->database();
    const QString file = db ? QFileInfo(db->itemPath()).fileName() : QString();
    const TTableDef_ *def = app->Project->ProjectDef->FindTableDef(file, Data->name(), Data->geometryType());
    if (!def)
        return;
    qint32 colour = -1;
    if (ApplyColour) {
        if (def->ViewColorByDef == 1) {
            colour = def->Color;
        } else if (def->ViewColorByDef == 2) {
            ClearNonHandler(Entry, "Value1");
            if (app->ColorTransfers->IndexOfName(def->ColorTransfer) < 0)
                Warn(app, "msNotFoundColorTransfer", def->ColorTransfer);
        }
    }
    if (ApplySymbol && def->ViewSymbolByDef == 2) {
        ClearNonHandler(Entry, "Value2");
        if (def->TextTable) {
            const int index = app->StyleTransfers->IndexOfName(def->SymbolTransfer);
            if (index < 0) {
                Warn(app, "msNotFoundStyleTransfer", def->SymbolTransfer);
            } else {
                const auto *item = app->StyleTransfers->GetItem(index);
                SetI(Entry, "Mode2", item->Standard ? 1 : 7);
                Set(Entry, "Value2", OleVariant(def->QueryS));
                Set(Entry, "Value6", OleVariant(false));
                Set(Entry, "Transfer2", item->Transfer ? OleVariant::FromUnknown(ComPtr<IUnknown>(item->Transfer))
                                                       : OleVariant());
            }
        } else if (app->SymbolTransfers->IndexOfName(def->SymbolTransfer) < 0) {
            Warn(app, "msNotFoundSymbolTransfer", def->SymbolTransfer);
        }
    }
    if (colour >= 0) {
        SetI(Entry, "Mode1", 0);
        SetI(Entry, "Value1", colour);
        Set(Entry, "ColorFromSymbol", OleVariant(false));
    }
    SetI(Entry, "Transparency", def->Transparency);
    SetI(Entry, "MinScale", def->MinScale);
    SetI(Entry, "MaxScale", def->MaxScale);
    SetI(Entry, "Locatable", def->Snappable ? 1 : 0);
    Locatable = def->Snappable;
    if (def->Geometry == 3 || def->Geometry == 6) {
        SetI(Entry, "Mode4", 0);
        SetI(Entry, "Value4", -1);
        if (def->ShowBorder) {
            if (def->ViewBorderColorByDef == 1) {
                SetI(Entry, "Mode3", 0);
                SetI(Entry, "Value3", def->BorderColor);
            }
        }
    }
    if (def->TextTable || def->Geometry == 1 || def->Geometry == 4) {
        if (def->AngleKind == 0) {
            SetI(Entry, "Mode3", 1);
            Set(Entry, "Value3", OleVariant(QStringLiteral("_ANGLE")));
        } else if (def->AngleKind == 1) {
            const qint32 unit = app->Options && app->Options->Common() ? app->Options->Common()->AngleUnit() : 0;
            if (unit == 0)
                Set(Entry, "Value3", OleVariant(def->Angle * std::numbers::pi / 180));
            else if (unit == 1)
                Set(Entry, "Value3", OleVariant(def->Angle));
            else if (unit == 2)
                Set(Entry, "Value3", OleVariant(def->Angle * std::numbers::pi / 200));
            SetI(Entry, "Mode3", 0);
        } else if (def->AngleKind == 2) {
            SetI(Entry, "Mode3", 1);
            Set(Entry, "Value3", OleVariant(def->AngleDB));
        }
    }
}
