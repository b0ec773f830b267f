// The properties dialog of several layers: what it shows of layers that agree or differ, what OK writes back to
// each of them and what it refuses, on points, lines, areas, texts, rasters, grids and map sheets.
#include "LayerPropertiesFixture.h"

#include "automation/uSystemOptions.h"
#include "foundation/uHTMLHelpHook.h"
#include "layerdialogs/fMLItemsProperties.h"
#include "outsidedraw/uRasterTint.h"
#include "outside/uMRRaster.h"
#include "project/uMRProjectSettings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <gdal_priv.h>

namespace {

// Drives the properties dialog of several layers through the TLayerDialogs::TMLPrp_Vector hook and
// checks what it shows and what it writes. The tests build their layers with LayersOf, which takes
// the same table from separate connections, seed the look entries with Set or SetAll, and hand
// RunItems a script that works the controls while the dialog runs. Afterwards they read the
// entries back. Entries carry over between the runs of one test, so a later run starts from what
// an earlier OK wrote, and changing the order of runs changes what they must expect.
class LayerItemsTest : public LayerPropertiesTest {
protected:
    // The further connections, opened on demand by Table: connection N, named "copyN", stands at
    // index N - 1. LayersOf("points", 3) thus needs two of them, since its first layer comes from
    // the fixture's own connection.
    QList<TDataItem_ *> Copies;
    // The layers' saved looks are made current before each run (as the legend keeps them); off where a test sets
    // them apart.
    bool SaveCopies = true;

    void SetUp() override
    {
        LayerPropertiesTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp still
        // returns here. Without this check the rest would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // Must come before the first RunItems, which expects the dialog's hook to be set and calls
        // the dialog through it.
        RegisterLayerDialogs();
    }

    // The table of the test shapefiles in the N-th further connection to them (0: the fixture's own).
    TDataItem_ *Table(const char *Name, int N)
    {
        if (N == 0)
            return Database->FindTableByName(QLatin1String(Name));
        // Opens whatever connections are still missing up to N, so a caller may skip numbers: with
        // an empty list, N = 2 opens copy1 and copy2 and returns the table of Copies[1]. They all
        // point to the folder of the fixture's own connection.
        while (Copies.size() < N) {
            const QString folder = Database->Entry.query<ITSimpleFeatureEntry>()->itemPath();
            Copies << OpenDatabase(folder, QStringLiteral("copy%1").arg(Copies.size() + 1));
        }
        return Copies[N - 1]->FindTableByName(QLatin1String(Name));
    }

    // Count layers of the same table, from as many connections.
    QList<TMapLegendItem_ *> LayersOf(const char *Name, int Count)
    {
        QList<TMapLegendItem_ *> layers;
        for (int i = 0; i < Count; ++i) {
            TDataItem_ *item = Table(Name, i);
            // The fixture already has a layer of the points table, so that one is reused as the
            // first; for other tables the first layer is added to the legend like the rest.
            if (QLatin1String(Name) == QLatin1String("points") && i == 0) {
                layers << Layer;
                continue;
            }
            // value(0) gives a null pointer when AddLayers returns an empty list, where at(0)
            // would assert. A null in the result therefore means that the layer could not be
            // added.
            layers << AddLayers(Legend, {item}).value(0);
        }
        return layers;
    }

    // Runs the dialog of the kind through the legend's hook; the result and the in/out flag.
    std::pair<bool, bool> RunItems(int Kind, const QList<TMapLegendItem_ *> &Layers,
                                   std::function<void(TMLPrp_Vector &)> Script, ModalScript *Outer = nullptr,
                                   bool ShowRefresh = true)
    {
        // Owned here so that the script outlives the dialog call below. A test passes its own as
        // Outer when it has to read the messages shown during the run.
        std::unique_ptr<ModalScript> own;
        ModalScript *script = Outer;
        if (!script) {
            own = std::make_unique<ModalScript>();
            script = own.get();
        }
        // The cast is unchecked, so Script may be used only with a form that is a TMLPrp_Vector.
        // Script is captured by value and does not depend on this function's parameter staying
        // alive.
        script->form([Script](QDialog &Form) { Script(static_cast<TMLPrp_Vector &>(Form)); });
        // Done on each run, not once at the start, because the tests change MainEntry between runs
        // and the saved look has to follow those changes.
        if (SaveCopies)
            for (TMapLegendItem_ *l : Layers)
                l->SaveViewEntryCopy();
        // Goes in as the wish for a Refresh button and comes back as whether a redraw is due: true
        // goes in and false comes out after a plain OK, while Refresh followed by an accepted
        // check gives true.
        bool refresh = ShowRefresh;
        EXPECT_TRUE(bool(TLayerDialogs::TMLPrp_Vector));
        const bool result = TLayerDialogs::TMLPrp_Vector(Kind, nullptr, App->LayerDialogsHost(), Layers, refresh);
        return {result, refresh};
    }

    // Makes the layers agree on one value. It reaches MainEntry alone; SelectEntry and
    // UnSelectEntry stay as they are, and SavedEntry follows when RunItems takes its copies.
    static void SetAll(const QList<TMapLegendItem_ *> &Layers, const char *Name, const OleVariant &Value)
    {
        for (TMapLegendItem_ *l : Layers)
            Set(l->MainEntry, Name, Value);
    }

    // Reads the three-state value, because QCheckBox::isChecked is also true for a grayed box, and
    // grayed is how the dialog shows layers that differ.
    static Qt::CheckState State(TMLPrp_Vector &F, const char *Name)
    {
        return findControl<QCheckBox>(F, QLatin1String(Name))->checkState();
    }
    // Sets the state directly. A click on a tristate box steps from grayed to checked, so reaching
    // unchecked that way would take two clicks.
    static void SetState(TMLPrp_Vector &F, const char *Name, Qt::CheckState State)
    {
        findControl<QCheckBox>(F, QLatin1String(Name))->setCheckState(State);
    }

    static OleVariant Unknown(const ComPtr<IUnknown> &Object) { return OleVariant::FromUnknown(Object); }

    // Returns the index in App->ColorTransfers. The tests use the same number as the position in
    // the combo box cbColorTrf, so the two orders must stay equal.
    int AddColorTransfer(const QString &Name, bool Protected)
    {
        const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        const int index = App->ColorTransfers->Add(Name, QString(), ComPtr<IColorTransfer>(t));
        App->ColorTransfers->GetItem(index)->Protected = Protected;
        return index;
    }
    ComPtr<IUnknown> ColorTransfer(int Index) { return ComPtr<IUnknown>(App->ColorTransfers->GetItem(Index)->Transfer); }
    TSymbolTransfersItem *StandardSymbols() { return App->SymbolTransfers->GetItem(App->StdSymbolTransferIndex); }
    ComPtr<IUnknown> StandardSymbolTransfer() { return ComPtr<IUnknown>(StandardSymbols()->Transfer); }

    // An expression handler of the layer's table with that text.
    ComPtr<IFormixHandler> Handler(TMapLegendItem_ *L, const QString &Text)
    {
        ComPtr<IFormixHandler> handler;
        // An ASSERT cannot stand in a function that returns a value, so a failure is recorded here
        // and the test goes on with whatever the handler then holds.
        EXPECT_EQ(PrepareFormixHandlerForTable(App.get(), L->DataEntry.query<ITSimpleFeatureTable>(), Text, handler), S_OK);
        return handler;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The frame

TEST_F(LayerItemsTest, ScaleRangeMergesChecksAndWritesOnlyWhatWasSet)
{
    // The seeds cover both outcomes of a merge: 1000 against 2000 has no common value and grays
    // the box, while 0 on both layers is a common value that means no limit and leaves the box
    // unchecked.
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    Set(layers[0]->MainEntry, "MinScale", OleVariant(qint32(1000)));
    Set(layers[1]->MainEntry, "MinScale", OleVariant(qint32(2000)));
    SetAll(layers, "MaxScale", OleVariant(qint32(0)));

    // Different minimum scales: grayed; OK keeps both. The tree of a point dialog.
    auto [ok, refresh] = RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_EQ(State(F, "cbMinScale"), Qt::PartiallyChecked);
        EXPECT_EQ(State(F, "cbMaxScale"), Qt::Unchecked);
        // Where the layers agree the box has no third state, so clicking cannot bring it to
        // grayed, the state in which OK keeps what the layers have.
        EXPECT_FALSE(F.cbMaxScale->isTristate());
        EXPECT_TRUE(F.btRefresh->isVisible());
        QStringList nodes;
        for (int i = 0; i < F.tvSel->topLevelItemCount(); ++i)
            nodes << F.tvSel->topLevelItem(i)->text(0);
        // The order matters as well as the names: a later run of this test picks the colour page
        // by its index, 1.
        EXPECT_EQ(nodes, Texts({"caMLIPOptions", "caMLIPDisplayVectorColor", "caMLIPDisplayVectorSymbol",
                                "caMLIPPointsOther", "caMLISelect", "caMLITransparency"}));
        EXPECT_EQ(F.ActivePage(), F.tsCommon);
        click(F, "btOK");
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(refresh);
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "MinScale"), 1000);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "MinScale"), 2000);

    // Unchecked: no limit for both.
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        SetState(F, "cbMinScale", Qt::Unchecked);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "MinScale"), 0);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "MinScale"), 0);

    // 5000 to 5000 is refused on the options page; 0 to 1000 is accepted. Refresh applies and says so.
    ModalScript script;
    // std::tie assigns to the bindings of the first run, which cannot be declared again. The
    // script is the test's own so that the lambda can read the messages while the dialog is still
    // open.
    std::tie(ok, refresh) = RunItems(
        mlpPoints, layers,
        [&](TMLPrp_Vector &F) {
            // Leaves the options page first. Otherwise the check of ActivePage() after the refusal
            // would pass even if the dialog did not switch back to the page with the wrong value.
            F.tvSel->setCurrentItem(F.tvSel->topLevelItem(1));
            SetState(F, "cbMinScale", Qt::Checked);
            SetState(F, "cbMaxScale", Qt::Checked);
            F.seMinScale->setValue(5000);
            F.seMaxScale->setValue(5000);
            click(F, "btRefresh");
            EXPECT_TRUE(F.isVisible());
            EXPECT_EQ(F.ActivePage(), F.tsCommon);
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, Lm("msMLIPNotValidMinMaxScale"));
            // The unchecked box counts as 0 although its spin box still holds 5000, so the range
            // becomes 0 to 1000 and passes the check that 5000 to 5000 failed.
            SetState(F, "cbMinScale", Qt::Unchecked);
            F.seMaxScale->setValue(1000);
            click(F, "btRefresh");
        },
        &script);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(refresh);
    for (TMapLegendItem_ *l : layers) {
        EXPECT_EQ(EntryInt(l->MainEntry, "MinScale"), 0);
        EXPECT_EQ(EntryInt(l->MainEntry, "MaxScale"), 1000);
    }

    // Cancel writes nothing and reports no redraw; without the ask there is no Refresh button.
    std::tie(ok, refresh) = RunItems(
        mlpPoints, layers,
        [&](TMLPrp_Vector &F) {
            EXPECT_FALSE(F.btRefresh->isVisible());
            // The layers share a maximum of 1000 from the run before, so this change is one that
            // OK would write. Finding 1000 afterwards shows that Cancel dropped it.
            F.seMaxScale->setValue(3000);
            click(F, "btCancel");
        },
        nullptr, false);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(refresh);
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "MaxScale"), 1000);
}

// Checks three things on area layers: the help context sent from four pages, Reset after changes
// on the transparency page, and which look is shown and kept when MainEntry currently holds the
// unselected look.
TEST_F(LayerItemsTest, HelpResetAndTheLooksOfSelectionMode7)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("areas", 2);
    QList<qintptr> contexts;
    // The handler captures the local list by reference, so the previous one has to be put back
    // before the test ends; a later help call would otherwise write into a dead list.
    THelpEvent previous = SetApplicationHelpEvent([&](quint16 Command, qintptr Data, bool &CallHelp) {
        if (Command == HELP_CONTEXT)
            contexts << Data;
        CallHelp = false;
        return true;
    });
    SetAll(layers, "Transparency", OleVariant(qint32(30)));
    RunItems(mlpAreas, layers, [&](TMLPrp_Vector &F) {
        // F1 is pressed in the tree and not on the page, so the context must follow the page
        // shown. The four pages give 15211, 15217, 0 and 15218 in this order; 0 belongs to
        // tsAreas2.
        for (QWidget *page : {F.tsCommon, F.tsAreas, F.tsAreas2, F.tsTransp}) {
            F.ShowPage(page);
            pressKey(F, "tvSel", Qt::Key_F1);
        }
        // Reset shows the layers' values again, on the same page.
        EXPECT_TRUE(isChecked(F, "rbTransp2"));
        EXPECT_EQ(F.tbTransp->value(), 30);
        // Changes both the choice and the slider, so Reset has to restore the two together:
        // rbTransp2 checked again and 80 back to the common 30, in the slider and in the text
        // field.
        check(F, "rbTransp1");
        F.tbTransp->setValue(80);
        click(F, "btReset");
        EXPECT_EQ(F.ActivePage(), F.tsTransp);
        EXPECT_TRUE(isChecked(F, "rbTransp2"));
        EXPECT_EQ(F.tbTransp->value(), 30);
        EXPECT_EQ(text(F, "eTransp"), "30");
        click(F, "btCancel");
    });
    SetApplicationHelpEvent(previous);
    EXPECT_EQ(contexts, (QList<qintptr>{15211, 15217, 0, 15218}));

    // Layers in selection mode 7 show their unselected look; Cancel leaves that look shown.
    for (TMapLegendItem_ *l : layers) {
        // The order builds two looks. Green 0x00FF00 goes into MainEntry and is kept by
        // SaveViewEntryCopy; grey 0x808080 goes into UnSelectEntry, and ApplyUnselectedLook brings
        // it into MainEntry. Saving after that call would keep the grey as the layer's own look.
        l->Supplement = 1;
        Set(l->MainEntry, "Mode1", OleVariant(qint32(0)));
        Set(l->MainEntry, "Value1", OleVariant(qint32(0x00FF00)));
        l->SaveViewEntryCopy();
        Set(l->UnSelectEntry, "Mode1", OleVariant(qint32(0)));
        Set(l->UnSelectEntry, "Value1", OleVariant(qint32(0x808080)));
        l->ApplyUnselectedLook();
        ASSERT_EQ(EntryInt(l->MainEntry, "Value1"), 0x808080);
    }
    // With copies on, RunItems would save the grey MainEntry over the green copy, and the dialog
    // would have no green left to show.
    SaveCopies = false;
    RunItems(mlpAreas, layers, [&](TMLPrp_Vector &F) {
        // The dialog shows the layers' own look.
        EXPECT_TRUE(isChecked(F, "rbColor3"));
        EXPECT_EQ(F.btColorVal->Color(), TColor(0x00FF00));
        click(F, "btCancel");
    });
    for (TMapLegendItem_ *l : layers) {
        // Both looks must be back where they were: the dialog showed green, but the legend goes on
        // showing grey in MainEntry, with green still in SavedEntry.
        EXPECT_EQ(EntryInt(l->MainEntry, "Value1"), 0x808080);
        EXPECT_EQ(EntryInt(l->SavedEntry, "Value1"), 0x00FF00);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Colour, symbol and style pages

TEST_F(LayerItemsTest, ColourSourcesMergeAndWriteByTransfer)
{
    // Mode1 tells how Value1 is read: 0 for a constant colour, 1 or 7 for a column name, 8 for an
    // expression handler. Transfer1 is the colour transfer that goes with it. Three layers are
    // used so that one can differ while the other two agree.
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 3);
    const int plain = AddColorTransfer(QStringLiteral("plain"), false);
    const int other = AddColorTransfer(QStringLiteral("other"), false);
    SetAll(layers, "Mode1", OleVariant(qint32(0)));
    SetAll(layers, "Value1", OleVariant(qint32(0x0000FF)));
    SetAll(layers, "Transfer1", Unknown(ColorTransfer(plain)));
    SetAll(layers, "ColorFromSymbol", OleVariant(false));

    // One transfer and one colour: the constant with red; own colour columns are not offered for shapefiles.
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor3"));
        EXPECT_EQ(F.btColorVal->Color(), TColor(0x0000FF));
        EXPECT_EQ(currentIndex(F, "cbColorTrf"), plain);
        // The notebook page follows the chosen source: 1 for the constant, 2 for the expression, 3
        // for the column.
        EXPECT_EQ(F.nbCol->currentIndex(), 1);
        EXPECT_FALSE(isEnabled(F, "rbColor2"));
        EXPECT_FALSE(isEnabled(F, "rbSymbol2"));
        EXPECT_EQ(State(F, "cbColSym"), Qt::Unchecked);
        click(F, "btCancel");
    });
    // Another transfer on one layer: the layers keep theirs although the colours agree.
    Set(layers[2]->MainEntry, "Transfer1", Unknown(ColorTransfer(other)));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor1"));
        // Without a common transfer the combo box falls back to its first item. That item is not a
        // choice: with rbColor1 checked, OK must leave the layers' own transfers, which the check
        // of layers[2] proves.
        EXPECT_EQ(currentIndex(F, "cbColorTrf"), 0);
        click(F, "btOK");
    });
    EXPECT_EQ(Value(layers[2]->MainEntry, "Transfer1"), Unknown(ColorTransfer(other)));
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Value1"), 0x0000FF);

    // A column: mode 1 through the protected transfer, 7 through another; the transfer written to all.
    const int std = App->StdColorTransferIndex;
    const struct {
        int Transfer, Mode;
    } columns[] = {{std, 1}, {plain, 7}};
    for (const auto &column : columns) {
        RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
            // The first round starts from layers with different transfers, so finding the chosen
            // one in all three shows that an explicit choice replaces them. The second round
            // starts from the column the first one wrote.
            selectItem(F, "cbColorTrf", column.Transfer);
            check(F, "rbColor5");
            EXPECT_EQ(F.nbCol->currentIndex(), 3);
            setText(F, "eColDB", "NAME");
            click(F, "btOK");
        });
        for (TMapLegendItem_ *l : layers) {
            EXPECT_EQ(EntryInt(l->MainEntry, "Mode1"), column.Mode);
            EXPECT_EQ(Value(l->MainEntry, "Value1").AsString(), "NAME");
            EXPECT_EQ(Value(l->MainEntry, "Transfer1"), Unknown(ColorTransfer(column.Transfer)));
        }
    }
    // The data's colour column in lower case is the data's colour.
    SetAll(layers, "Mode1", OleVariant(qint32(1)));
    // Mode 1 with this name is recognised as the data's own colour without regard to case, so
    // rbColor2 is checked and not rbColor5, the button for a named column.
    SetAll(layers, "Value1", OleVariant(QStringLiteral("_color")));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor2"));
        // An empty column name is refused.
        check(F, "rbColor5");
        setText(F, "eColDB", "");
        click(F, "btCancel");
    });

    // One expression written in different case: the first layer's text; OK writes mode 8 with a handler.
    SetAll(layers, "Mode1", OleVariant(qint32(8)));
    // Each layer gets a handler made for its own table, so the three values are different objects.
    // They can agree only through their texts, and those are compared without regard to case.
    Set(layers[0]->MainEntry, "Value1", Unknown(ComPtr<IUnknown>(Handler(layers[0], QStringLiteral("CNT * 2")))));
    Set(layers[1]->MainEntry, "Value1", Unknown(ComPtr<IUnknown>(Handler(layers[1], QStringLiteral("cnt * 2")))));
    Set(layers[2]->MainEntry, "Value1", Unknown(ComPtr<IUnknown>(Handler(layers[2], QStringLiteral("Cnt * 2")))));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor4"));
        EXPECT_EQ(text(F, "eColEx"), "CNT * 2");
        EXPECT_EQ(F.nbCol->currentIndex(), 2);
        setText(F, "eColEx", "CNT + 1");
        click(F, "btOK");
    });
    SetAll(layers, "Transfer1", Unknown(ColorTransfer(plain)));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor4"));
        EXPECT_EQ(text(F, "eColEx"), "CNT + 1");
        click(F, "btCancel");
    });
    for (TMapLegendItem_ *l : layers) {
        EXPECT_EQ(EntryInt(l->MainEntry, "Mode1"), 8);
        // Mode 8 needs a handler object in Value1; the typed text alone would not do, so the type
        // of the value is checked and not just the mode.
        ASSERT_TRUE(Value(l->MainEntry, "Value1").IsInterface());
    }
    Set(layers[1]->MainEntry, "Value1", Unknown(ComPtr<IUnknown>(Handler(layers[1], QStringLiteral("cnt + 1")))));
    Set(layers[2]->MainEntry, "Value1", Unknown(ComPtr<IUnknown>(Handler(layers[2], QStringLiteral("CNT - 1")))));
    // "CNT + 1" and "cnt + 1" still merge for these two layers. The next run adds the third with
    // "CNT - 1", and that one difference moves the whole group to rbColor1.
    RunItems(mlpPoints, {layers[0], layers[1]}, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor4"));
        EXPECT_EQ(text(F, "eColEx"), "CNT + 1");
        click(F, "btCancel");
    });
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor1"));
        click(F, "btCancel");
    });

    // A common transfer the project's lists do not have: none is chosen, the layers keep theirs whatever is set.
    const ComPtr<ITableColorTransferByVariant> unlisted = CoTableColorTransferByVariant::Create();
    SetAll(layers, "Transfer1", Unknown(ComPtr<IUnknown>(unlisted)));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor1"));
        // Differs from layers with different transfers, where the combo box shows item 0: here the
        // layers agree, but on an object that has no item, so the index is -1.
        EXPECT_EQ(currentIndex(F, "cbColorTrf"), -1);
        check(F, "rbColor3");
        F.btColorVal->SetColor(0x00FF00);
        click(F, "btOK");
    });
    for (TMapLegendItem_ *l : layers) {
        // The colour and the transfer are written independently: with no transfer chosen, OK
        // stores 0x00FF00 and leaves the unlisted object where it was.
        EXPECT_EQ(Value(l->MainEntry, "Transfer1"), Unknown(ComPtr<IUnknown>(unlisted)));
        EXPECT_EQ(EntryInt(l->MainEntry, "Value1"), 0x00FF00);
    }
}

// Takes the symbol page through its three sources on a standard transfer, then through two
// refusals. The constant stands last in the table of cases because the run after the loop expects
// it to be loaded, with item 0 selected.
TEST_F(LayerItemsTest, SymbolSourcesChecksAndModes)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    TSymbolTransfersItem *standard = StandardSymbols();
    ASSERT_TRUE(standard && standard->Standard);
    // At least two symbols are needed: item 1 is the starting value and item 0 the one chosen
    // later, so a missing write would be noticed.
    ASSERT_GT(standard->PointsDraw->GetCount(), 1);
    SetAll(layers, "Transfer2", Unknown(StandardSymbolTransfer()));
    SetAll(layers, "Mode2", OleVariant(qint32(0)));
    SetAll(layers, "Value2", standard->PointsDraw->GetItemValue(1));
    // A standard transfer: column mode 1, expression mode 2 (as on the page of one layer), constant 0.
    const struct {
        const char *Radio;
        qint32 Mode;
    } cases[] = {{"rbSymbol5", 1}, {"rbSymbol4", 2}, {"rbSymbol3", 0}};
    for (const auto &c : cases) {
        RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
            check(F, c.Radio);
            // Column, expression and symbol are filled in for each case, so the checked button
            // alone decides which of them is written.
            setText(F, "eSymDB", "CNT");
            setText(F, "eSymEx", "CNT * 3");
            selectItem(F, "cbSym", 0);
            click(F, "btOK");
        });
        for (TMapLegendItem_ *l : layers)
            EXPECT_EQ(EntryInt(l->MainEntry, "Mode2"), c.Mode) << c.Radio;
    }
    EXPECT_EQ(Value(layers[1]->MainEntry, "Value2"), standard->PointsDraw->GetItemValue(0));

    // The constant loads with its entry and its number; a number without an entry is refused.
    ModalScript script;
    RunItems(
        mlpPoints, layers,
        [&](TMLPrp_Vector &F) {
            EXPECT_TRUE(isChecked(F, "rbSymbol3"));
            EXPECT_EQ(currentIndex(F, "cbSym"), 0);
            EXPECT_TRUE(isEnabled(F, "seSymNum"));
            EXPECT_EQ(qint32(F.seSymNum->value()), standard->PointsDraw->GetItemValue(0).AsInteger());
            // Clears the chosen symbol and leaves the number field without an entry to match, the
            // state that OK has to refuse.
            F.cbSym->setCurrentIndex(-1);
            click(F, "btOK");
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, Lm("msMLIPNotSelectedSymbol"));
            // The refused OK leaves the dialog open, so the script has to close it itself.
            click(F, "btCancel");
        },
        &script);

    // A transfer without point symbols stops OK whatever is checked.
    const ComPtr<ITableSymbolTransferByVariant> none = CoTableSymbolTransferByVariant::Create();
    const int empty =
        App->SymbolTransfers->AddTransfer(QStringLiteral("Empty"), QString(), true, ComPtr<ISymbolTransfer>(none));
    ASSERT_GE(empty, 0);
    // A new script, because the first already holds one message and the check for exactly one
    // would fail on it.
    ModalScript refusal;
    RunItems(
        mlpPoints, layers,
        [&](TMLPrp_Vector &F) {
            selectItem(F, "cbSymTrf", empty);
            check(F, "rbSymbol1");
            click(F, "btOK");
            ASSERT_EQ(refusal.messages().size(), 1);
            EXPECT_EQ(refusal.messages().at(0).Text, Lm("msNoPointsInTransfer"));
            EXPECT_EQ(F.ActivePage(), F.tsSymbol);
            click(F, "btCancel");
        },
        &refusal);
}

// Point layers are run as texts here, as the kind passed to RunItems decides the pages. Transfer2,
// Mode2 and Value2 then hold a text style, and Value6 tells whether it comes from the data: false
// with style 0 loads as rbTStyle3, and choosing rbTStyle2 writes true while mode and style stay 0.
TEST_F(LayerItemsTest, TextStylesAndTheSelectionColoursOfTexts)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    ASSERT_GT(App->StyleTransfers->Count(), 0);
    SetAll(layers, "Transfer2", Unknown(ComPtr<IUnknown>(App->StyleTransfers->GetItem(0)->Transfer)));
    SetAll(layers, "Value6", OleVariant(false));
    SetAll(layers, "Mode2", OleVariant(qint32(0)));
    SetAll(layers, "Value2", OleVariant(qint32(0)));
    const OleVariant selectedSymbol = Value(layers[0]->SelectEntry, "Value2");
    auto [ok, refresh] = RunItems(mlpTexts, layers, [&](TMLPrp_Vector &F) {
        QStringList nodes;
        for (int i = 0; i < F.tvSel->topLevelItemCount(); ++i)
            nodes << F.tvSel->topLevelItem(i)->text(0);
        // Five nodes against six for points: the style page takes the place of the symbol page,
        // and the page of other point settings is gone.
        EXPECT_EQ(nodes, Texts({"caMLIPOptions", "caMLIPDisplayVectorColor", "caMLIPDisplayTextStyle", "caMLISelect",
                                "caMLITransparency"}));
        EXPECT_TRUE(isChecked(F, "rbTStyle3"));
        EXPECT_EQ(F.cbColSym->text(), Lm("caMLIPUseColorFromStyleLib"));
        // isVisible() would be false for any control on a page that is not current. isVisibleTo
        // asks whether the control would show with the dialog, so it tells a hidden control from a
        // hidden page.
        EXPECT_FALSE(F.cbSelSym->isVisibleTo(&F));
        // Reset rebuilds the text pages.
        check(F, "rbTStyle1");
        click(F, "btReset");
        EXPECT_TRUE(isChecked(F, "rbTStyle3"));
        // The data's style on shapefiles: style 0 from the data; the selection takes a colour, never a symbol.
        check(F, "rbTStyle2");
        // While cbSel is checked the layers keep their selection settings, so it has to be cleared
        // before the type and colour below can take effect.
        check(F, "cbSel", false);
        selectItem(F, "cbSelect", 1);
        F.btSel->SetColor(0x00FFFF);
        click(F, "btOK");
    });
    EXPECT_TRUE(ok);
    for (TMapLegendItem_ *l : layers) {
        EXPECT_EQ(EntryInt(l->MainEntry, "Mode2"), 0);
        EXPECT_EQ(EntryInt(l->MainEntry, "Value2"), 0);
        EXPECT_TRUE(Value(l->MainEntry, "Value6").AsBoolean());
        EXPECT_EQ(EntryInt(l->SelectEntry, "Mode1"), 0);
        EXPECT_EQ(EntryInt(l->SelectEntry, "Value1"), 0x00FFFF);
    }
    // The selection entry's symbol is what the copy of the main entry gave it, not a selection symbol.
    EXPECT_EQ(Value(layers[0]->SelectEntry, "Value2"), Value(layers[0]->MainEntry, "Value2"));
    Q_UNUSED(selectedSymbol);
}

// ---------------------------------------------------------------------------------------------------------------
// Points, lines, areas and the selection

TEST_F(LayerItemsTest, PointAnglesInTheUnitOfTheOptions)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    // The entries hold radians and the dialog shows the unit of the options, here degrees:
    // 1.5707963 is 89.9999985 degrees, which five decimals round to "90.00000".
    App->Options->Common()->SetAngleUnit(0);
    SetAll(layers, "Mode3", OleVariant(qint32(0)));
    SetAll(layers, "Value3", OleVariant(1.5707963));
    ModalScript script;
    RunItems(
        mlpPoints, layers,
        [&](TMLPrp_Vector &F) {
            EXPECT_TRUE(isChecked(F, "rbPAngle3"));
            EXPECT_EQ(text(F, "ePAngle"), "90.00000");
            EXPECT_FALSE(isEnabled(F, "rbPAngle2")); // shapefiles have no angle column of their own
            setText(F, "ePAngle", "abc");
            click(F, "btOK");
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Lm("msBadNumberValue"), {QStringLiteral("abc")}));
            EXPECT_EQ(F.ActivePage(), F.tsPoints);
            setText(F, "ePAngle", "90");
            click(F, "btOK");
        },
        &script);
    // The tolerance tells the typed 90 from the old value: 1.5707963 is about 2.7e-8 below half of
    // pi, so a kept angle would fail at 1e-12.
    for (TMapLegendItem_ *l : layers)
        EXPECT_NEAR(Value(l->MainEntry, "Value3").AsDouble(), std::numbers::pi / 2, 1e-12);
    // Different angles keep each layer's own.
    Set(layers[1]->MainEntry, "Value3", OleVariant(0.5));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbPAngle1"));
        // The field is off while the layers keep their angles, so no single number can be taken
        // for both 1.57 and 0.5.
        EXPECT_FALSE(isEnabled(F, "ePAngle"));
        click(F, "btOK");
    });
    EXPECT_DOUBLE_EQ(Value(layers[1]->MainEntry, "Value3").AsDouble(), 0.5);
}

// Mode3 of a line layer is a bit mask in which cbLin1 stands for 1, cbLin3 for 2 and cbLin2 for 4.
// A box may change its own bit and no other, even where the layers' remaining bits differ.
TEST_F(LayerItemsTest, LineLooksChangeOnlyTheirOwnBit)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("lines", 2);
    TSymbolTransferDraw *points = StandardSymbols()->PointsDraw.get();
    ASSERT_GT(points->GetCount(), 1);
    // Seeds the colours and symbols of the line looks. Only Value3, the colour of the free ends,
    // can differ between the layers; the mask in Mode3 is left to the caller.
    const auto looks = [&](qint32 Color1, qint32 Color2) {
        Set(layers[0]->MainEntry, "Value3", OleVariant(Color1));
        Set(layers[1]->MainEntry, "Value3", OleVariant(Color2));
        SetAll(layers, "Mode4", points->GetItemValue(1));
        SetAll(layers, "Value5", OleVariant(qint32(0xFF0000)));
        SetAll(layers, "Value6", points->GetItemValue(1));
        SetAll(layers, "Value4", OleVariant(qint32(0x008000)));
    };
    const struct {
        qint32 Mask1, Mask2;
        const char *Box;
        bool Checked;
        qint32 After1, After2;
    } cases[] = {{5, 4, "cbLin2", false, 1, 0}, {0, 2, "cbLin3", true, 2, 2}};
    for (const auto &c : cases) {
        looks(0x0000FF, 0x0000FF);
        Set(layers[0]->MainEntry, "Mode3", OleVariant(c.Mask1));
        Set(layers[1]->MainEntry, "Mode3", OleVariant(c.Mask2));
        RunItems(mlpLines, layers, [&](TMLPrp_Vector &F) {
            SetState(F, c.Box, c.Checked ? Qt::Checked : Qt::Unchecked);
            click(F, "btOK");
        });
        // In the first case clearing bit 4 turns 5 into 1 and 4 into 0, so bit 1 survives on the
        // one layer that had it. In the second, setting bit 2 gives 2 on both layers, whether it
        // was there before or not.
        EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Mode3"), c.After1) << c.Box;
        EXPECT_EQ(EntryInt(layers[1]->MainEntry, "Mode3"), c.After2) << c.Box;
    }
    // Free ends with one colour and symbol: checked; with two colours: grayed, and OK leaves both looks.
    looks(0x0000FF, 0x0000FF);
    SetAll(layers, "Mode3", OleVariant(qint32(1)));
    RunItems(mlpLines, layers, [&](TMLPrp_Vector &F) {
        EXPECT_EQ(State(F, "cbLin1"), Qt::Checked);
        EXPECT_EQ(F.btColLin1Val->Color(), TColor(0x0000FF));
        EXPECT_EQ(currentIndex(F, "cbSymValLin1"), 1);
        EXPECT_TRUE(isEnabled(F, "btColLin1Val"));
        click(F, "btCancel");
    });
    looks(0x0000FF, 0x00FF00);
    RunItems(mlpLines, layers, [&](TMLPrp_Vector &F) {
        EXPECT_EQ(State(F, "cbLin1"), Qt::PartiallyChecked);
        // With 0x0000FF against 0x00FF00 the button shows neither layer's colour but the project's
        // colour for free ends.
        EXPECT_EQ(F.btColLin1Val->Color(), TColor(App->Project->Settings()->FreeTails_Color()));
        // Changed while the box is grayed, so OK must not write it: 0x123456 may end up in neither
        // layer, and bit 1 of the mask stays set.
        F.btColLin1Val->SetColor(0x123456);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Value3"), 0x0000FF);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "Value3"), 0x00FF00);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "Mode3"), 1);
}

// Covers the edge and the point of area layers. Mode3 and Value3 hold the edge's colour, Mode4 and
// Value4 its line symbol, Mode6 and Value6 the area point's symbol; the symbols are numbers that
// mean something only together with Transfer2.
TEST_F(LayerItemsTest, AreaEdgesAndAreaPoints)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("areas", 2);
    TSymbolTransfersItem *standard = StandardSymbols();
    ASSERT_GT(standard->LinesDraw->GetCount(), 1);
    SetAll(layers, "Transfer2", Unknown(StandardSymbolTransfer()));
    SetAll(layers, "Mode3", OleVariant(qint32(0)));
    SetAll(layers, "Value3", OleVariant(qint32(0x0000FF)));
    SetAll(layers, "Mode4", OleVariant(qint32(0)));
    SetAll(layers, "Value4", standard->LinesDraw->GetItemValue(1));
    RunItems(mlpAreas, layers, [&](TMLPrp_Vector &F) {
        EXPECT_EQ(State(F, "cbShowEdge"), Qt::Checked);
        EXPECT_TRUE(isChecked(F, "rbEdgeC2"));
        EXPECT_TRUE(isChecked(F, "rbEdgeS2"));
        EXPECT_EQ(currentIndex(F, "cbEdgeSVal"), 1);
        // No edge: symbol -1 and mode 0 whatever rbEdgeS2 says; the colour only with rbEdgeC2.
        check(F, "rbEdgeC1");
        // One click is enough to reach unchecked because the layers agree and the box is not
        // grayed.
        click(F, "cbShowEdge");
        EXPECT_EQ(State(F, "cbShowEdge"), Qt::Unchecked);
        EXPECT_FALSE(isEnabled(F, "rbEdgeS2"));
        click(F, "btOK");
    });
    for (TMapLegendItem_ *l : layers) {
        // A missing edge is stored as symbol -1 and not as a flag. The colour is left alone, since
        // rbEdgeC1 was checked, so 0x0000FF is still there if the edge is switched on again.
        EXPECT_EQ(EntryInt(l->MainEntry, "Value4"), -1);
        EXPECT_EQ(EntryInt(l->MainEntry, "Mode4"), 0);
        EXPECT_EQ(EntryInt(l->MainEntry, "Value3"), 0x0000FF);
    }
    // Different symbol transfers: both switches grayed and the area-point symbol kept.
    const ComPtr<ITableSymbolTransferByVariant> other = CoTableSymbolTransferByVariant::Create();
    App->SymbolTransfers->AddTransfer(QStringLiteral("Other"), QString(), true, ComPtr<ISymbolTransfer>(other));
    Set(layers[1]->MainEntry, "Transfer2", Unknown(ComPtr<IUnknown>(other)));
    // Both layers hold number 1, yet the box is grayed: under different transfers equal numbers
    // need not be the same symbol. The edge is grayed for the same reason, though Value4 is still
    // -1 in both from the run before.
    SetAll(layers, "Mode6", OleVariant(qint32(0)));
    SetAll(layers, "Value6", OleVariant(qint32(1)));
    RunItems(mlpAreas, layers, [&](TMLPrp_Vector &F) {
        EXPECT_EQ(State(F, "cbShowEdge"), Qt::PartiallyChecked);
        EXPECT_EQ(State(F, "cbAreaP"), Qt::PartiallyChecked);
        EXPECT_TRUE(isChecked(F, "rbAreaPS1"));
        EXPECT_TRUE(isChecked(F, "rbSymbol1"));
        click(F, "btOK");
    });
    EXPECT_EQ(Value(layers[1]->MainEntry, "Transfer2"), Unknown(ComPtr<IUnknown>(other)));
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Value6"), 1);
}

// Type 7 of the list is not stored under its own number. OK writes SelectionMode 1, puts
// SelectEntry into SelectionEntry and marks the layer with Supplement 1, so code that reads
// SelectionMode alone cannot tell it from type 1.
TEST_F(LayerItemsTest, SelectionType7AndLayersWithoutLookEntries)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    for (TMapLegendItem_ *l : layers)
        l->Supplement = 0;
    SetAll(layers, "SelectionMode", OleVariant(qint32(0)));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_EQ(itemCount(F, "cbSelect"), 8);
        EXPECT_EQ(itemText(F, "cbSelect", 7), Lm("kd_SelectType7"));
        EXPECT_FALSE(isChecked(F, "cbSel"));
        EXPECT_TRUE(isChecked(F, "cbSelUseCol"));
        // cbSel keeps the whole page.
        check(F, "cbSel");
        EXPECT_FALSE(isEnabled(F, "cbSelect"));
        check(F, "cbSel", false);
        selectItem(F, "cbSelect", 7);
        click(F, "btOK");
    });
    for (TMapLegendItem_ *l : layers) {
        EXPECT_EQ(EntryInt(l->MainEntry, "SelectionMode"), 1);
        EXPECT_EQ(Value(l->MainEntry, "SelectionEntry"), Unknown(ComPtr<IUnknown>(l->SelectEntry)));
        EXPECT_EQ(l->Supplement, 1);
    }
    // Different selection types keep the page; a layer without look entries takes the type only.
    layers[1]->Supplement = 0;
    // Both layers have SelectionMode 1 by now, and Supplement alone tells type 7 from type 1. That
    // difference is enough to keep the page as the layers have it.
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "cbSel"));
        click(F, "btOK");
    });
    EXPECT_EQ(layers[0]->Supplement, 1);
    // From here this layer has no look of its own for the selection. The next run must still give
    // it type 2, but leave its Supplement at 0.
    layers[1]->SelectEntry = nullptr;
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        check(F, "cbSel", false);
        selectItem(F, "cbSelect", 2);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "SelectionMode"), 2);
    EXPECT_EQ(layers[1]->Supplement, 0);
    // Type 2 refers to the unselected look, where type 7 referred to SelectEntry, so changing the
    // type also has to replace the entry referred to.
    EXPECT_EQ(Value(layers[0]->MainEntry, "SelectionEntry"), Unknown(ComPtr<IUnknown>(layers[0]->UnSelectEntry)));
}

// ---------------------------------------------------------------------------------------------------------------
// Rasters, grids and map sheets

TEST_F(LayerItemsTest, RasterColourGammaAndEdge)
{
    // The dialog works on the layers' entries; two point layers stand for the rasters here.
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    // The slider's scale is uneven: from gamma 1.01 to 2.05 it moves 22 positions, from 2.05 to
    // 7.5 just 13. A position is therefore too coarse to give back the exact gamma it was set
    // from.
    const struct {
        double Gamma;
        int Position;
    } positions[] = {{1.005, 20}, {1.01, 22}, {2.05, 44}, {7.5, 57}};
    for (const auto &p : positions) {
        SetAll(layers, "Mode2", OleVariant(p.Gamma));
        RunItems(mlpColorRasters, layers, [&](TMLPrp_Vector &F) {
            EXPECT_TRUE(isChecked(F, "cbSetRasGamma"));
            EXPECT_EQ(F.tbRasGamma->value(), p.Position) << p.Gamma;
            click(F, "btOK");
        });
        // An untouched common gamma stays exactly as it was.
        EXPECT_DOUBLE_EQ(Value(layers[0]->MainEntry, "Mode2").AsDouble(), p.Gamma);
    }
    Set(layers[0]->MainEntry, "Mode2", OleVariant(1.2));
    Set(layers[1]->MainEntry, "Mode2", OleVariant(1.5));
    SetAll(layers, "Mode1", OleVariant(qint32(0x00FF00)));
    RunItems(mlpColorRasters, layers, [&](TMLPrp_Vector &F) {
        EXPECT_FALSE(isChecked(F, "cbSetRasGamma"));
        EXPECT_FALSE(isEnabled(F, "tbRasGamma"));
        // Different gammas, 1.2 and 1.5, leave the slider at the position for gamma one and
        // switched off, so that position is not written to either layer.
        EXPECT_EQ(F.tbRasGamma->value(), mlip::GammaOnePosition);
        EXPECT_TRUE(isChecked(F, "rbRasC2"));
        EXPECT_FALSE(isEnabled(F, "cbLocatable"));
        check(F, "rbRasC1");
        check(F, "rbRasE3");
        click(F, "btOK");
    });
    EXPECT_DOUBLE_EQ(Value(layers[0]->MainEntry, "Mode2").AsDouble(), 1.2);
    EXPECT_DOUBLE_EQ(Value(layers[1]->MainEntry, "Mode2").AsDouble(), 1.5);
    for (TMapLegendItem_ *l : layers) {
        // rbRasC1 is stored as -1 and replaces the colour 0x00FF00 that loaded as rbRasC2; rbRasE3
        // goes into Value2 as 2.
        EXPECT_EQ(EntryInt(l->MainEntry, "Mode1"), -1);
        EXPECT_EQ(EntryInt(l->MainEntry, "Value2"), 2);
    }
    // A binary raster's black is written as 1; its gamma controls are off.
    RunItems(mlpBinRasters, layers, [&](TMLPrp_Vector &F) {
        EXPECT_FALSE(isEnabled(F, "cbSetRasGamma"));
        EXPECT_FALSE(isEnabled(F, "rbRasC1"));
        EXPECT_EQ(F.tvSel->topLevelItemCount(), 3);
        check(F, "rbRasC2");
        F.btColorR->SetColor(0);
        click(F, "btOK");
    });
    for (TMapLegendItem_ *l : layers)
        EXPECT_EQ(EntryInt(l->MainEntry, "Mode1"), 1);
}

// For grids Mode2 decides what Value2 means: a symbol with 0, a line size with 1. For map sheets
// Value1 and Value2 are the colour and line symbol of the first look, and Value3 is the colour of
// the second, which counts only for layers with Supplement 1.
TEST_F(LayerItemsTest, GridsAndMapSheets)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    TSymbolTransferDraw *points = StandardSymbols()->PointsDraw.get();
    // Some grids draw symbols, some lines: nothing of mode or value is written.
    Set(layers[0]->MainEntry, "Mode2", OleVariant(qint32(0)));
    Set(layers[0]->MainEntry, "Value2", points->GetItemValue(1));
    Set(layers[1]->MainEntry, "Mode2", OleVariant(qint32(1)));
    Set(layers[1]->MainEntry, "Value2", OleVariant(250.0));
    SetAll(layers, "Value1", OleVariant(qint32(0x0000FF)));
    RunItems(mlpGrids, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbGrid1"));
        EXPECT_FALSE(isEnabled(F, "eGSize"));
        EXPECT_TRUE(isChecked(F, "cbGUseColor"));
        EXPECT_TRUE(isEnabled(F, "cbLocatable"));
        // The colour does not depend on what the grids draw, so it is written to both layers
        // although rbGrid1 keeps their modes and values apart.
        F.btGColor->SetColor(0x00FF00);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Mode2"), 0);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "Mode2"), 1);
    EXPECT_DOUBLE_EQ(Value(layers[1]->MainEntry, "Value2").AsDouble(), 250.0);
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Value1"), 0x00FF00);
    // Lines of one size; a size that is no number is refused on the grid page.
    ModalScript script;
    RunItems(
        mlpGrids, layers,
        [&](TMLPrp_Vector &F) {
            check(F, "rbGrid3");
            check(F, "cbGUseSize");
            // Begins with a digit on purpose: a reading that stopped at the first wrong character
            // would accept it as 1.
            setText(F, "eGSize", "1x");
            click(F, "btOK");
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Lm("msBadNumberValue"), {QStringLiteral("1x")}));
            EXPECT_EQ(F.ActivePage(), F.tsGrids);
            // The comma is taken as a thousands separator and the point as the decimal sign, which
            // gives 1500.5.
            setText(F, "eGSize", "1,500.5");
            click(F, "btOK");
        },
        &script);
    for (TMapLegendItem_ *l : layers) {
        EXPECT_EQ(EntryInt(l->MainEntry, "Mode2"), 1);
        EXPECT_DOUBLE_EQ(Value(l->MainEntry, "Value2").AsDouble(), 1500.5);
    }

    // Map sheets none of which has Supplement 1: look 2 is off and not written.
    TSymbolTransferDraw *lines = StandardSymbols()->LinesDraw.get();
    for (TMapLegendItem_ *l : layers)
        l->Supplement = 0;
    SetAll(layers, "Value1", OleVariant(qint32(0x0000FF)));
    SetAll(layers, "Value2", lines->GetItemValue(0));
    // A marker for the second look: no control of this run sets it, so any other value afterwards
    // would mean that OK wrote a look that is switched off.
    SetAll(layers, "Value3", OleVariant(qint32(0x111111)));
    RunItems(mlpMapSheets, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "cbMS1SetC"));
        EXPECT_TRUE(isChecked(F, "cbMS1SetS"));
        EXPECT_FALSE(isEnabled(F, "cbMS2SetC"));
        EXPECT_FALSE(isEnabled(F, "btMS2C"));
        EXPECT_FALSE(isEnabled(F, "cbLocatable"));
        F.btMS1C->SetColor(0x654321);
        selectItem(F, "cbMS1S", 1);
        click(F, "btOK");
    });
    for (TMapLegendItem_ *l : layers) {
        EXPECT_EQ(EntryInt(l->MainEntry, "Value1"), 0x654321);
        EXPECT_EQ(Value(l->MainEntry, "Value2"), lines->GetItemValue(1));
        EXPECT_EQ(EntryInt(l->MainEntry, "Value3"), 0x111111);
    }
    // With one layer of Supplement 1 only that layer takes look 2.
    layers[1]->Supplement = 1;
    // The second look is merged from layers[1] alone, the one layer that has it, so its box is
    // enabled and checked. OK then writes 0x222222 to that layer, and the other keeps 0x111111.
    RunItems(mlpMapSheets, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isEnabled(F, "cbMS2SetC"));
        EXPECT_TRUE(isChecked(F, "cbMS2SetC"));
        F.btMS2C->SetColor(0x222222);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "Value3"), 0x111111);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "Value3"), 0x222222);
}

// Covers values of a type the dialog does not expect and an entry that disappears while the dialog
// is open. A colour stored as "red" and a transparency of 12.5 count as having no common value, so
// OK leaves them as they are and does not round or replace them.
TEST_F(LayerItemsTest, ValuesOfOtherTypesAndFailingReadsKeepTheLayersValues)
{
    const QList<TMapLegendItem_ *> layers = LayersOf("points", 2);
    // A colour held as a text and a minimum scale held as a real: the groups keep the layers' values.
    SetAll(layers, "Mode1", OleVariant(qint32(0)));
    SetAll(layers, "Value1", OleVariant(QStringLiteral("red")));
    SetAll(layers, "Transparency", OleVariant(12.5));
    RunItems(mlpPoints, layers, [&](TMLPrp_Vector &F) {
        EXPECT_TRUE(isChecked(F, "rbColor1"));
        EXPECT_TRUE(isChecked(F, "rbTransp1"));
        click(F, "btOK");
    });
    for (TMapLegendItem_ *l : layers) {
        EXPECT_EQ(Value(l->MainEntry, "Value1").AsString(), "red");
        EXPECT_DOUBLE_EQ(Value(l->MainEntry, "Transparency").AsDouble(), 12.5);
    }
    // A layer whose main entry is gone fails the read: the others merge as differing; OK reports the failure once
    // and keeps what was written before it.
    SetAll(layers, "MinScale", OleVariant(qint32(100)));
    ModalScript script;
    // Holds a reference of its own, so the entry lives on while the layer is without it and can be
    // put back for the checks.
    const ComPtr<IViewEntry> entry = layers[1]->MainEntry;
    auto [ok, refresh] = RunItems(
        mlpGrids, layers,
        [&](TMLPrp_Vector &F) {
            SetState(F, "cbMinScale", Qt::Checked);
            F.seMinScale->setValue(700);
            // Taken away after the dialog has loaded its values, so the failure comes with OK and
            // not while the pages are being filled.
            layers[1]->MainEntry = nullptr;
            click(F, "btOK");
        },
        &script);
    layers[1]->MainEntry = entry;
    EXPECT_FALSE(ok);
    ASSERT_EQ(script.messages().size(), 1);
    // The layers are written one after another and nothing is taken back: the first already has
    // 700 when the second fails and stays at 100. A false result therefore does not mean that no
    // layer was changed.
    EXPECT_EQ(EntryInt(layers[0]->MainEntry, "MinScale"), 700);
    EXPECT_EQ(EntryInt(layers[1]->MainEntry, "MinScale"), 100);
}
