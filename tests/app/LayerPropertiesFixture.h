// The layer properties dialog on a point layer of the test shapefiles: runs the dialog with a script and reads the
// tree; the transfer services are put back after each test.
#pragma once

#include "LegendFixture.h"

#include "foundation/uMessagesList.h"
#include "layerdialogs/fMLItemProperties70.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "legend/uLayerDialogs.h"
#include "layerdialogs/uLayerPageServices.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uSketchcomIntf.h"
#include "project/uExpressionList.h"
#include "project/uKDGList.h"
#include "project/uMRProject.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QComboBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

// Gives the dialog tests a legend with one point layer and a way to open the real properties
// dialog on it. SetUp stores the layer in Layer. Run queues the test's code as a form handler,
// opens the dialog modally, and returns what the dialog reported once that code has closed it.
// Tests change the layer's entry before Run and read it back afterwards. The transfer services are
// static, so TearDown resets them for the next test.
class LayerPropertiesTest : public LegendFixture {
protected:
    TMapLegendItem_ *Layer = nullptr;

    void SetUp() override
    {
        LegendFixture::SetUp();
        if (HasFatalFailure())
            return;
        // value(0) yields null for an empty list, so a layer that could not be added fails the
        // assertion below instead of crashing.
        Layer = AddLayers(Legend, {Points}).value(0);
        ASSERT_NE(Layer, nullptr);
    }

    void TearDown() override
    {
        // Test doubles may capture locals by reference, so one left installed would later write to
        // a dead variable. The replacements do nothing; -1 means no transfer was made.
        TLayerPageServices::NewColorTransferByDialog = [](QWidget *, ILayerDialogsHost *) { return qint32(-1); };
        TLayerPageServices::PreviewSymbolTransfer = [](QWidget *, TSymbolTransfersItem *, qint32, qint32,
                                                       IMRLanguageManager *) { return false; };
        TLayerPageServices::RunSymbolTransferWizard = [](QWidget *, ILayerDialogsHost *, TMapLegendItem_ *, bool &,
                                                         QString &, bool &Edit) {
            Edit = false;
            return qint32(-1);
        };
        LegendFixture::TearDown();
    }

    QString Lm(const char *Key) { return App->LanguageManager()->getText(QLatin1String(Key)); }

    // Runs the dialog on the layer with a script; the dialog's result and refresh flag.
    std::pair<bool, bool> Run(TMapLegendItem_ *L, std::function<void(TMLItemProperties70F &)> Script,
                              ModalScript *Outer = nullptr)
    {
        std::unique_ptr<ModalScript> own;
        // Callers that check messages pass their own script, because the local one dies when Run
        // returns.
        ModalScript *script = Outer;
        if (!script) {
            own = std::make_unique<ModalScript>();
            script = own.get();
        }
        script->form([Script](QDialog &Form) { Script(static_cast<TMLItemProperties70F &>(Form)); });
        // Starts as true, so a false in the result shows that the dialog cleared it.
        bool refresh = true;
        const bool result = EditMLItemPropertiesByDialog(nullptr, L, refresh, 0);
        return {result, refresh};
    }

    static QStringList TopNodes(TMLItemProperties70F &F)
    {
        QStringList texts;
        for (int i = 0; i < F.tvP->topLevelItemCount(); ++i)
            texts << F.tvP->topLevelItem(i)->text(0);
        return texts;
    }

    QStringList Texts(std::initializer_list<const char *> Keys)
    {
        QStringList texts;
        for (const char *k : Keys)
            texts << Lm(k);
        return texts;
    }

    void SetKind(qint32 Kind) { Layer->MainEntry->setProperty(QStringLiteral("Kind"), OleVariant(Kind)); }

    static void Set(const ComPtr<IViewEntry> &Entry, const char *Name, const OleVariant &Value)
    {
        // A fatal failure here leaves this helper only; the calling test goes on.
        ASSERT_EQ(Entry->setProperty(QLatin1String(Name), Value), S_OK) << Name;
    }
    static OleVariant Value(const ComPtr<IViewEntry> &Entry, const char *Name)
    {
        return Entry->getProperty(QLatin1String(Name));
    }
};

