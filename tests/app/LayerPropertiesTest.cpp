// The properties dialog of one layer, driven by its controls: the page tree by the layer's kind, the results, the
// scale-range, grid and vector checks, what OK writes, and the transfer buttons through recording doubles.
#include "LayerPropertiesFixture.h"

#include <QToolButton>

// Opens the properties dialog on a real layer and checks both what its controls show and what is
// left in the layer's entry afterwards. A typical test prepares properties on Layer->MainEntry,
// works the controls inside the function given to Run, and compares the entry once the dialog has
// closed. A refused OK leaves the dialog open, so the same function must correct the input or
// cancel. Tests that expect messages hand Run a ModalScript of their own and count its messages
// after the run. Where a test needs transfers or cartodiagrams, it adds them to the application or
// project lists before or during the run.
TEST_F(LayerPropertiesTest, TheProgramSetsTheEntryAndTheResultsFollowTheButtons)
{
    EXPECT_TRUE(TLayerDialogs::HasItemDialog());
    const struct {
        const char *Button;
        bool Result, Refresh;
    } cases[] = {{"btOK", true, false}, {"btRefresh", true, true}, {"btCancel", false, false}};
    // The dialog opens anew for each button. Run passes refresh in as true, so the false for btOK
    // and btCancel has to come from the dialog.
    for (const auto &c : cases) {
        const auto [result, refresh] = Run(Layer, [&](TMLItemProperties70F &F) {
            EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions", "caMLIPDisplayVectorColor", "caMLIPDisplayVectorSymbol",
                                          "caMLIPPointsOther", "caMLISelect", "caMLITransparency",
                                          "caMLIDescription", "caMLIKDG"}));
            EXPECT_EQ(F.ActivePage(), F.tsOptions);
            EXPECT_EQ(F.windowTitle(), Lm("caMLIPCaption"));
            click(F, QLatin1String(c.Button));
        });
        EXPECT_EQ(result, c.Result) << c.Button;
        EXPECT_EQ(refresh, c.Refresh) << c.Button;
    }
    // The page follows the selected node; help asks for the page's context.
    Run(Layer, [&](TMLItemProperties70F &F) {
        // Index 2 is the third node of the list checked above, caMLIPDisplayVectorSymbol, hence
        // the symbol page.
        F.tvP->setCurrentItem(F.tvP->topLevelItem(2));
        EXPECT_EQ(F.ActivePage(), F.tsSymbol);
        EXPECT_EQ(F.PageHelpContext(F.ActivePage()), 15103);
        click(F, "btCancel");
    });
}

TEST_F(LayerPropertiesTest, PagesByTheKindOfTheLayer)
{
    // WMS: options only; OK writes the options. Layers of these kinds have no description entries.
    Layer->DescriptionEntry = nullptr;
    SetKind(VIEWKIND_WMS);
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions"}));
        // The box has to be on for the value to count: a limit whose box is off is written as 0,
        // as the scale-range test shows.
        check(F, "cbMaxScale");
        F.seMaxScale->setValue(25000);
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(Layer->MainEntry, "MaxScale"), 25000);

    // Atlas: a page-less node, not locatable; its click reaches the settings server when there is one.
    SetKind(VIEWKIND_ATLAS);
    // Set to true first, so that the false after OK proves the dialog changed it.
    Layer->SetLocatable(true);
    QList<qint32> invoked;
    struct TServer : TComObject, ISkProgSvr {
        QList<qint32> *Calls;
        HRESULT Invoke(qint32 DispId, const QList<OleVariant> &Args, OleVariant &) override
        {
            // Packs the call into one number: DispId 29 with a first argument of 0 is recorded as
            // 2900. value(0) also copes with an empty argument list.
            Calls->append(DispId * 100 + Args.value(0).AsInteger());
            return S_OK;
        }
    };
    {
        Run(Layer, [&](TMLItemProperties70F &F) {
            EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions", "caMLIAtlasSettings"}));
            EXPECT_FALSE(isChecked(F, "cbLocatable"));
            EXPECT_FALSE(isEnabled(F, "cbLocatable"));
            // tvPClick takes no node, so the atlas node is made current before the handler is
            // called directly.
            F.tvP->setCurrentItem(F.tvP->topLevelItem(1));
            F.tvPClick(); // no server: nothing
            // The override is local to the script, so it is in place for the second click and for
            // OK, but not for the first click.
            TComClassOverride server(PROGID_SKPROGSVR, [&invoked] {
                ComPtr<TServer> s(new TServer);
                // The server keeps a bare pointer to the test's list, which is declared outside
                // the run and outlives it.
                s->Calls = &invoked;
                return ComPtr<IUnknown>(static_cast<ISkProgSvr *>(s.get()));
            });
            F.tvPClick();
            click(F, "btOK");
        });
    }
    // A single entry proves that the click made before the override reached no server.
    EXPECT_EQ(invoked, QList<qint32>({2900}));
    EXPECT_EQ(EntryInt(Layer->MainEntry, "Locatable"), 0);
    EXPECT_FALSE(Layer->Locatable);

    // Annotation: options and transparency; not locatable after OK, the transparency written.
    SetKind(VIEWKIND_ANNOTATION);
    // Made locatable again, since the atlas run has just switched it off.
    Layer->SetLocatable(true);
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_EQ(TopNodes(F), Texts({"caMLIPOptions", "caMLITransparency"}));
        // Slider and number field follow each other: 35 set on the slider appears in the edit,
        // then 36 set in the field moves the slider. The later value is the one OK writes.
        F.tbTransparency->setValue(35);
        EXPECT_EQ(text(F, "eTransparency"), "35");
        F.udTransparency->setValue(36);
        EXPECT_EQ(F.tbTransparency->value(), 36);
        click(F, "btOK");
    });
    EXPECT_FALSE(Layer->Locatable);
    EXPECT_EQ(EntryInt(Layer->MainEntry, "Transparency"), 36);
}

TEST_F(LayerPropertiesTest, ScaleRangeIsCheckedAndWritten)
{
    // A stored 0 means no limit, so the minimum loads with its box off and its field disabled,
    // while 25000 loads as an active maximum.
    Layer->MainEntry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(0)));
    Layer->MainEntry->setProperty(QStringLiteral("MaxScale"), OleVariant(qint32(25000)));
    ModalScript script;
    const auto [result, refresh] = Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            EXPECT_FALSE(isChecked(F, "cbMinScale"));
            EXPECT_FALSE(isEnabled(F, "seMinScale"));
            EXPECT_TRUE(isChecked(F, "cbMaxScale"));
            EXPECT_EQ(F.seMaxScale->value(), 25000);
            check(F, "cbMinScale");
            F.seMinScale->setValue(5000);
            // Equal limits are enough for a refusal: 5000 to 5000 is not accepted as a range.
            F.seMaxScale->setValue(5000);
            // Leaves the options page, so that finding it active after OK shows the check brought
            // it back.
            F.tvP->setCurrentItem(F.tvP->topLevelItem(1));
            click(F, "btOK");
            EXPECT_TRUE(F.isVisible());
            EXPECT_EQ(F.ActivePage(), F.tsOptions);
            EXPECT_EQ(F.focusWidget(), F.seMinScale);
            // Dropping the maximum makes the range valid. Its field still holds 5000, but 0 is
            // written because the box is off.
            check(F, "cbMaxScale", false);
            click(F, "btOK");
        },
        &script);
    EXPECT_TRUE(result);
    // One message for two OK clicks: the second was accepted.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].Text, Lm("msMLIPNotValidMinMaxScale"));
    EXPECT_EQ(script.messages()[0].Icon, 16);
    EXPECT_EQ(EntryInt(Layer->MainEntry, "MinScale"), 5000);
    EXPECT_EQ(EntryInt(Layer->MainEntry, "MaxScale"), 0);
}

TEST_F(LayerPropertiesTest, GridSpacingAndStandardTransfers)
{
    SetKind(VIEWKIND_GRID);
    const qint32 c = App->NewSymbolTransferForLibrary(App->StdSymbolLibraryIndex, QStringLiteral("C"), QString(), true,
                                                       false);
    // The index is used to fetch the item next, so a negative one must stop the test here.
    ASSERT_GE(c, 0);
    TSymbolTransfersItem *itemC = App->SymbolTransfers->GetItem(c);
    // With C's transfer stored and Mode2 at 0, the dialog must open with C already chosen in the
    // grid combo.
    Layer->MainEntry->setProperty(QStringLiteral("Transfer2"), OleVariant::FromUnknown(ComPtr<IUnknown>(itemC->Transfer)));
    Layer->MainEntry->setProperty(QStringLiteral("Mode2"), OleVariant(qint32(0)));
    // The grid combo is expected to hold as many items as there are transfers flagged Standard, so
    // the number is counted from the list and not fixed.
    int standard = 0;
    for (int i = 0; i < App->SymbolTransfers->Count(); ++i)
        standard += App->SymbolTransfers->GetItem(i)->Standard ? 1 : 0;

    // Zero, a negative number and plain text are all refused, because a spacing must be a number
    // above 0. Each gets a fresh script, so its message count starts at none.
    for (const char *bad : {"0", "-5", "abc"}) {
        ModalScript script;
        Run(
            Layer,
            [&](TMLItemProperties70F &F) {
                EXPECT_EQ(itemCount(F, "cbGridST"), standard);
                EXPECT_EQ(text(F, "cbGridST"), "C");
                check(F, "rbGrid2");
                setText(F, "eGridV", QLatin1String(bad));
                click(F, "btOK");
                EXPECT_EQ(F.ActivePage(), F.tsGrid);
                // The refused OK left the dialog open; without this click the run would not end.
                click(F, "btCancel");
            },
            &script);
        ASSERT_EQ(script.messages().size(), 1) << bad;
        EXPECT_EQ(script.messages()[0].Text, FormatMessage(Lm("msBadPlusNumberValue"), {QLatin1String(bad)}));
    }
    Run(Layer, [&](TMLItemProperties70F &F) {
        // Reset loads the pages again. The unchanged item count shows that the combo is refilled
        // and not appended to.
        click(F, "btReset");
        EXPECT_EQ(itemCount(F, "cbGridST"), standard);
        check(F, "rbGrid2");
        setText(F, "eGridV", "250");
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(Layer->MainEntry, "Mode2"), 1);
    const OleVariant spacing = Layer->MainEntry->getProperty(QStringLiteral("Value2"));
    // The type is checked apart from the value: the typed text 250 has to be stored as a double,
    // not as a string.
    EXPECT_EQ(spacing.VType(), varDouble);
    EXPECT_DOUBLE_EQ(spacing.AsDouble(), 250);
    // By symbol again: C's object is written.
    Run(Layer, [&](TMLItemProperties70F &F) {
        // The stored 250 comes back formatted with three decimals.
        EXPECT_EQ(text(F, "eGridV"), "250.000");
        check(F, "rbGrid1");
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(Layer->MainEntry, "Mode2"), 0);
    // Both sides are compared as IUnknown pointers, which identify a COM object, so this demands
    // C's own transfer and not an equal copy.
    EXPECT_EQ(Layer->MainEntry->getProperty(QStringLiteral("Transfer2")).AsUnknown().get(),
              ComPtr<IUnknown>(itemC->Transfer).get());
}

TEST_F(LayerPropertiesTest, ColumnCombosAndColourSources)
{
    const ComPtr<IUnknown> standard(App->StdColorTransfer);
    Run(Layer, [&](TMLItemProperties70F &F) {
        QStringList columns;
        for (int i = 0; i < itemCount(F, "cbColDB"); ++i)
            columns << itemText(F, "cbColDB", i);
        // The three underscore columns come before the shapefile's own fields, so NAME, AREA and
        // CNT sit at positions 3 to 5 used below.
        EXPECT_EQ(columns, QStringList({"_COLOR", "_SYMBOL", "_ANGLE", "NAME", "AREA", "CNT"}));
        EXPECT_EQ(F.cbColDB->itemData(3).toInt(), 8);
        EXPECT_EQ(F.cbColDB->itemData(4).toInt(), 5);
        EXPECT_EQ(F.cbColDB->itemData(5).toInt(), 3);
        // A column through the protected standard transfer: mode 1.
        selectItem(F, "cbColTrfs", App->StdColorTransferIndex);
        // Switched on first, so that choosing rbCol2 has something to clear.
        check(F, "cbColSym");
        check(F, "rbCol2");
        EXPECT_FALSE(isChecked(F, "cbColSym"));
        selectItem(F, "cbColDB", "NAME");
        click(F, "btOK");
    });
    EXPECT_EQ(EntryInt(Layer->MainEntry, "Mode1"), 1);
    EXPECT_EQ(Layer->MainEntry->getProperty(QStringLiteral("Value1")).AsString(), "NAME");

    // The native column loads as such only with the standard transfer shown, and is written as mode 1 "_COLOR".
    Layer->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(QStringLiteral("_color")));
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_TRUE(isChecked(F, "rbCol3"));
        EXPECT_FALSE(isEnabled(F, "cbColTrfs"));
        click(F, "btOK");
    });
    EXPECT_EQ(Layer->MainEntry->getProperty(QStringLiteral("Value1")).AsString(), "_COLOR");

    // No column chosen: refused on the colour page.
    ModalScript script;
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            check(F, "rbCol2");
            // Index -1 empties the combo's choice while rbCol2 still asks for a column.
            F.cbColDB->setCurrentIndex(-1);
            click(F, "btOK");
            EXPECT_EQ(F.ActivePage(), F.tsColor);
            EXPECT_EQ(F.focusWidget(), F.cbColDB);
            click(F, "btCancel");
        },
        &script);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].Text, Lm("msMLIPNoColumnSelected"));
}

TEST_F(LayerPropertiesTest, SymbolAndExpressionChecks)
{
    TExpressionList_ *expressions = App->Project->Expressions1();
    {
        ModalScript script;
        Run(
            Layer,
            [&](TMLItemProperties70F &F) {
                check(F, "rbSym4");
                // The marks make this a reference to an expression by name. None is called Foo,
                // and the message names it without the marks.
                setText(F, "eSymEx", ">Foo<");
                click(F, "btOK");
                EXPECT_EQ(F.ActivePage(), F.tsSymbol);
                EXPECT_EQ(F.nbSym->currentIndex(), 3);
                // A plain text becomes an unnamed expression.
                setText(F, "eSymEx", "CNT * 2");
                // The dialog is still open after the refusal, so the corrected text goes through
                // the same form.
                click(F, "btOK");
            },
            &script);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages()[0].Text, FormatMessage(Lm("msMLIUnknownExpression"), {"Foo"}));
    }
    // Looked up by its text, as the new expression has no name to find it by.
    const int index = expressions->IndexOfExpression(QStringLiteral("CNT * 2"));
    ASSERT_GE(index, 0);
    EXPECT_TRUE(expressions->GetItem(index)->Name.isEmpty());
    const OleVariant value = Layer->MainEntry->getProperty(QStringLiteral("Value2"));
    // The entry holds a handler object, not the text, so it must be an interface before it can be
    // queried.
    ASSERT_TRUE(value.IsInterface());
    const ComPtr<IFormixHandler> handler = value.AsUnknown().query<IFormixHandler>();
    ASSERT_TRUE(handler);
    EXPECT_EQ(GetHandlerExpressionRefOrText(expressions, handler.get()), "CNT * 2");

    // A number no symbol carries clears the choice, which OK refuses; the stored symbol stays.
    TSymbolTransfersItem *standard = App->SymbolTransfers->GetItem(App->StdSymbolTransferIndex);
    // At least two symbols are needed, because the script selects the one at index 1.
    ASSERT_TRUE(standard && standard->PointsDraw && standard->PointsDraw->GetCount() > 1);
    ModalScript script;
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            check(F, "rbSym1");
            selectItem(F, "cbSymTrfs", App->StdSymbolTransferIndex);
            EXPECT_TRUE(isEnabled(F, "seSymNum"));
            selectItem(F, "cbSymVal", 1);
            EXPECT_EQ(F.seSymNum->value(), standard->PointsDraw->GetItemValue(1).AsInteger());
            // A QSpinBox limits setValue to its maximum; without the higher limit 999998 would be
            // cut down, possibly to a number that a symbol has.
            F.seSymNum->setMaximum(999999);
            F.seSymNum->setValue(999998);
            EXPECT_EQ(currentIndex(F, "cbSymVal"), -1);
            click(F, "btOK");
            EXPECT_EQ(F.ActivePage(), F.tsSymbol);
            click(F, "btCancel");
        },
        &script);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].Text, Lm("msMLIPNotSelectedSymbol"));
}

TEST_F(LayerPropertiesTest, TransferButtonsChangeTheProjectAtOnce)
{
    const int before = App->ColorTransfers->Count();
    // Kept for comparison: the script switches to rbCol2, and Cancel must leave the stored mode
    // alone.
    const OleVariant mode = Layer->MainEntry->getProperty(QStringLiteral("Mode1"));
    // Does what a real creator would: adds a transfer to the application's list and returns its
    // index, by which the page then selects D.
    TLayerPageServices::NewColorTransferByDialog = [this](QWidget *, ILayerDialogsHost *) {
        const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
        return qint32(App->ColorTransfers->Add(QStringLiteral("D"), QString(), ComPtr<IColorTransfer>(t)));
    };
    QStringList previews;
    TLayerPageServices::PreviewSymbolTransfer = [&](QWidget *, TSymbolTransfersItem *Item, qint32 Context,
                                                    qint32 Geometry, IMRLanguageManager *) {
        // Records name, context and geometry in one text, so that a single comparison can check
        // the arguments.
        previews << QStringLiteral("%1 %2 %3").arg(Item->Name).arg(Context).arg(Geometry);
        return false;
    };
    Run(Layer, [&](TMLItemProperties70F &F) {
        // The New, Wizard, Edit and Preview buttons of the transfers show a picture (or a text), never nothing.
        for (const char *name : {"tbColTrfNew", "tbColTrfWiz", "tbColTrfEdit", "tbColTrfPrev", "tbSymTrfNew",
                                 "tbSymTrfWiz", "tbSymTrfEdit", "tbSymTrfPrev"}) {
            const auto *button = findControl<QToolButton>(F, QLatin1String(name));
            EXPECT_TRUE(!button->icon().isNull() || !button->text().isEmpty()) << name;
        }
        click(F, "tbColTrfNew");
        EXPECT_EQ(text(F, "cbColTrfs"), "D");
        check(F, "rbCol2");
        click(F, "tbSymTrfPrev");
        click(F, "btCancel");
    });
    // The new transfer survives Cancel because it went straight into the application's list;
    // Cancel discards the changes to the layer's entry only.
    EXPECT_EQ(App->ColorTransfers->Count(), before + 1);
    EXPECT_EQ(Layer->MainEntry->getProperty(QStringLiteral("Mode1")), mode);
    ASSERT_EQ(previews.size(), 1);
    // Checks the end of the text alone, so the test does not depend on which transfer is shown.
    EXPECT_TRUE(previews[0].endsWith(QStringLiteral(" 3047 1")));
    // An empty list gives an empty text, so a missing message fails the comparison instead of
    // reading an item that is not there.
    EXPECT_EQ(App->MessageList->Count() > 0 ? App->MessageList->GetItem(0)->Text : QString(), Lm("msNoSymbolsInTrf"));
}

TEST_F(LayerPropertiesTest, CartodiagramChoice)
{
    TKDGList_ *list = App->Project->KDGList();
    auto *item = new TKDGItem_;
    item->Definition->setKdgId(7);
    item->Definition->setName(QStringLiteral("Population"));
    // The list takes ownership here. The raw pointer stays usable for the comparison at the end
    // because the list keeps the item.
    list->Append(std::unique_ptr<TKDGItem_>(item));
    // The list has an item 7 but none numbered 99, so the entry refers to a cartodiagram that the
    // project does not know, although it is marked as shown.
    Layer->MainEntry->setProperty(QStringLiteral("KDGNumber"), OleVariant(qint32(99)));
    Layer->MainEntry->setProperty(QStringLiteral("KDGShown"), OleVariant(qint32(1)));
    ComPtr<IMRKDGDef> unknown = CoMRKDGDef::Create();
    unknown->setKdgId(99);
    Layer->MainEntry->setProperty(QStringLiteral("KDGObject"), OleVariant::FromUnknown(ComPtr<IUnknown>(unknown)));
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_FALSE(isChecked(F, "cbKDGVisble"));
        EXPECT_EQ(currentIndex(F, "cbKDGList"), -1);
        click(F, "btOK");
    });
    // OK cleans up the unknown reference: number -1, not shown, and the stored object removed as
    // well.
    EXPECT_EQ(EntryInt(Layer->MainEntry, "KDGNumber"), -1);
    EXPECT_EQ(EntryInt(Layer->MainEntry, "KDGShown"), 0);
    EXPECT_TRUE(Layer->MainEntry->getProperty(QStringLiteral("KDGObject")).IsEmpty());

    ModalScript script;
    Run(
        Layer,
        [&](TMLItemProperties70F &F) {
            check(F, "cbKDGVisble");
            click(F, "btOK"); // nothing chosen
            EXPECT_EQ(F.ActivePage(), F.tsKDG);
            // Chosen in the same open dialog, after the refusal above.
            selectItem(F, "cbKDGList", 0);
            check(F, "cbKDGLeg");
            click(F, "btOK");
        },
        &script);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].Text, Lm("msMLIKDGNotSelected"));
    EXPECT_EQ(EntryInt(Layer->MainEntry, "KDGNumber"), 7);
    EXPECT_EQ(EntryInt(Layer->MainEntry, "KDGShown"), 1);
    const ComPtr<IMRKDGDef> written =
        Layer->MainEntry->getProperty(QStringLiteral("KDGObject")).AsUnknown().query<IMRKDGDef>();
    ASSERT_TRUE(written);
    // The entry gets an object of its own, with the name of the list's definition but a different
    // address.
    EXPECT_NE(written.get(), item->Definition.get());
    EXPECT_EQ(written->name(), "Population");
    EXPECT_EQ(written->active(), 1);
}

TEST_F(LayerPropertiesTest, AnEntryThatRefusesAWriteEndsTheDialogWithOneMessage)
{
    SetKind(VIEWKIND_WMS);
    // Wraps the real entry so that loading works normally and a single write fails.
    class TRefusing : public TComObject, public IViewEntry {
    public:
        ComPtr<IViewEntry> Inner;
        OleVariant getProperty(const QString &Name) override { return Inner->getProperty(Name); }
        HRESULT setProperty(const QString &Name, const OleVariant &Value) override
        {
            // MinScale is the one property that refuses; other writes go through to the wrapped
            // entry.
            return Name == QStringLiteral("MinScale") ? E_FAIL : Inner->setProperty(Name, Value);
        }
        QList<qint64> recordFilter() override { return {}; }
        void setRecordFilter(const QList<qint64> &) override { }
    };
    ComPtr<TRefusing> refusing(new TRefusing);
    refusing->Inner = Layer->MainEntry;
    // Kept so that the layer gets its real entry back. No fatal assertion stands between the swap
    // and the restoring, so it cannot be skipped.
    const ComPtr<IViewEntry> original = Layer->MainEntry;
    Layer->MainEntry = ComPtr<IViewEntry>(refusing.get());
    ModalScript script;
    const auto [result, refresh] = Run(Layer, [&](TMLItemProperties70F &F) { click(F, "btOK"); }, &script);
    Layer->MainEntry = original;
    // OK was pressed, yet the failed write makes the dialog report neither success nor a refresh.
    EXPECT_FALSE(result);
    EXPECT_FALSE(refresh);
    EXPECT_EQ(script.messages().size(), 1);
}

TEST_F(LayerPropertiesTest, ALayerOnButOutOfScaleNotifiesTheKernelTwice)
{
    struct TListener : TComObject, IMRKernelListener {
        QList<qint32> Codes;
        void notification(qint32 Code, IUnknown *, const QList<OleVariant> &) override { Codes << Code; }
    };
    Layer->MainEntry->setProperty(QStringLiteral("Shown"), OleVariant(qint32(1)));
    // The layer is on, but the map scale of 10000 set below is under its minimum of 50000, so it
    // is not visible.
    Layer->MainEntry->setProperty(QStringLiteral("MinScale"), OleVariant(qint32(50000)));
    Control()->Trf->Value = 10000;
    ASSERT_FALSE(Layer->Visible());
    ComPtr<TListener> listener(new TListener);
    // Added after the preparations, so that the codes come from the dialog run alone, and removed
    // before the listener goes out of scope.
    const quint32 cookie = RecKernel->addListener(listener.get());
    Run(Layer, [&](TMLItemProperties70F &F) {
        EXPECT_TRUE(isChecked(F, "cbVisible"));
        click(F, "btOK");
    });
    RecKernel->removeListener(cookie);
    // The whole list is compared: a third notification or another code would fail as well.
    EXPECT_EQ(listener->Codes, QList<qint32>({43696, 43696}));
}

TEST_F(LayerPropertiesTest, TheLayerHandsTheDialogsTheApplicationsHost)
{
    // The dialogs reach the application only through the host the legend hands on: the application's own object,
    // the same one that serves the legend, answering with the application's project, lists and standards.
    ILayerDialogsHost *host = Layer->GetApplication();
    // Stops here on null, since the host is dereferenced in the checks below.
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host, App->LayerDialogsHost());
    EXPECT_EQ(App->LegendHost()->Application(), host);
    EXPECT_EQ(host->GetProject(), App->Project);
    EXPECT_EQ(host->ColorTransfers(), App->ColorTransfers.get());
    EXPECT_EQ(host->SymbolTransfers(), App->SymbolTransfers.get());
    EXPECT_EQ(host->StyleTransfers(), App->StyleTransfers.get());
    EXPECT_EQ(host->StdColorTransferIndex(), App->StdColorTransferIndex);
    EXPECT_EQ(host->StdSymbolTransferIndex(), App->StdSymbolTransferIndex);
    EXPECT_EQ(host->MessageList(), App->MessageList.get());
    EXPECT_EQ(host->ImageList(), App->ImageList());
    // Changed while the host already exists: it must answer with the current option, not with a
    // value read earlier. The unit is put back to 0 afterwards.
    App->Options->Common()->SetAngleUnit(2);
    EXPECT_EQ(host->AngleUnit(), 2);
    App->Options->Common()->SetAngleUnit(0);

    // The application's transfer creators and wizards answer -1 for a page without a host, showing nothing.
    bool expression = false, edit = true;
    QString text;
    EXPECT_EQ(TLayerPageServices::NewColorTransferByDialog(nullptr, nullptr), -1);
    EXPECT_EQ(TLayerPageServices::NewSymbolTransferByDialog(nullptr, nullptr), -1);
    EXPECT_EQ(TLayerPageServices::RunColorTransferWizard(nullptr, nullptr, Layer, expression, text, edit), -1);
    EXPECT_EQ(TLayerPageServices::RunSymbolTransferWizard(nullptr, nullptr, Layer, expression, text, edit), -1);
}

TEST_F(LayerPropertiesTest, EveryPageShowsItsLabelsWhole)
{
    Run(Layer, [&](TMLItemProperties70F &F) {
        for (int node = 0; node < F.tvP->topLevelItemCount(); ++node) {
            // Selecting the node brings its page to the front, and ActivePage then returns the
            // page to measure.
            F.tvP->setCurrentItem(F.tvP->topLevelItem(node));
            QWidget *page = F.ActivePage();
            // A node can have no page, as the atlas settings node does.
            if (!page)
                continue;
            // Labels placed by hand keep the size of their first text unless they grow with the page's texts.
            for (QLabel *label : page->findChildren<QLabel *>()) {
                // Skips labels whose width says nothing about cut text: empty ones, wrapping ones,
                // pictures, and those sized by a layout.
                if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()
                    || (label->parentWidget() && label->parentWidget()->layout()))
                    continue;
                // sizeHint is the width that the current text needs; a narrower label would cut it
                // off. The message names the node, the label and its text.
                EXPECT_GE(label->width(), label->sizeHint().width())
                    << F.tvP->topLevelItem(node)->text(0).toStdString() << ": " << label->objectName().toStdString()
                    << " \"" << label->text().toStdString() << '"';
            }
        }
        click(F, "btCancel");
    });
}
