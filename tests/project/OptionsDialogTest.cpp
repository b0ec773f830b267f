// The project options dialog driven as a user would: values chosen and edited in the list, the layers-order page,
// reset, cancel, save as default and OK, over a real kernel whose property container holds the project's settings.
#include "ProjectTestSupport.h"

#include "foundation/uConvertTools.h"
#include "platform/uProgramInfo.h"
#include "project/fOptions.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

namespace {

// Path below HKEY_CURRENT_USER from which the save-as-default test loads the settings again.
const QString DefaultKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\DefaultProject");

// Each test gets a fresh project whose settings are already in the property container. Tests write
// extra values into the container first, then call Run, and afterwards compare the container with
// the settings object, which are two separate stores.
class OptionsDialogTest : public ProjectTest {
protected:
    // Owns the project and the host with its kernel, from which PC and LM are taken.
    std::unique_ptr<TAttachedProject> P;
    ComPtr<IPropCon> PC;
    ComPtr<IMRLanguageManager> LM;
    // Number of OnChange calls of the settings since SetUp, used to tell a real reload from none.
    int Fired = 0;

    void SetUp() override
    {
        ProjectTest::SetUp();
        P = std::make_unique<TAttachedProject>();
        LM = P->Host.KernelObject->languageManager();
        LM->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        PC = P->Host.KernelObject->propertyContainer();
        // The dialog works on the container, so the project's current settings have to be there
        // before it opens.
        P->Settings().SaveToPropCon(PC.get());
        // Both flags are cleared last, after the preparations, so that a later Changed() can be
        // put down to the dialog.
        P->Project.SetLoading(false);
        P->Project.SetChanged(false);
        // The handler already installed is called from the new one; without that the counting
        // would cut off whatever reacts to a settings change.
        auto previous = P->Settings().OnChange;
        P->Settings().OnChange = [this, previous](TMRProjectSettings_ *Sender) {
            ++Fired;
            previous(Sender);
        };
    }
    void TearDown() override
    {
        // The project has to go before the base class takes down the environment it was built in.
        P.reset();
        ProjectTest::TearDown();
    }

    QString Lang(const QString &Key) { return LM->getText(Key); }

    // Runs the dialog through the project with the script answering it.
    // More answers the dialogs and forms the options dialog opens.
    bool Run(std::function<void(TOptionsF &)> Script, std::function<void(ModalScript &)> More = {})
    {
        // The first form to open is the options dialog itself, which is what makes the cast valid.
        // Dialogs opened from within it take the answers that More adds. The script object has to
        // live until SetPropertiesByDialog returns.
        ModalScript script([&](QDialog &Form) { Script(static_cast<TOptionsF &>(Form)); });
        // The default More is an empty function, and calling that would throw.
        if (More)
            More(script);
        return P->Project.SetPropertiesByDialog();
    }

    // Selects the tree node reached from the root through the keys of these names.
    static void SelectKey(TOptionsF &F, const QStringList &Names)
    {
        // Goes down one level per name, so the names have to be given in order from the root,
        // without leaving out a level.
        QTreeWidgetItem *node = F.RootNode;
        for (const QString &name : Names) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < node->childCount() && !next; ++i)
                if (TOptionsF::ItemOf(node->child(i))->Name.compare(name, Qt::CaseInsensitive) == 0)
                    next = node->child(i);
            // The assertion returns from this helper alone. The calling script goes on with the
            // previous selection.
            ASSERT_NE(next, nullptr) << name.toStdString();
            node = next;
        }
        F.tvPrp->setCurrentItem(node);
    }

    // Selects the row of the value (or key) of that name and answers it.
    static QTreeWidgetItem *SelectRow(TOptionsF &F, const QString &Name)
    {
        // Searches the rows the list holds at this moment, so the key has to be selected first. A
        // row pointer should be fetched anew after a step that may refill the list.
        for (int i = 0; i < F.lvPrp->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = F.lvPrp->topLevelItem(i);
            if (TOptionsF::ItemOf(row)->Name.compare(Name, Qt::CaseInsensitive) == 0) {
                F.lvPrp->setCurrentItem(row);
                row->setSelected(true);
                return row;
            }
        }
        // Records the failure without stopping the test, so callers that use the row at once
        // depend on the name being present.
        ADD_FAILURE() << "no row " << Name.toStdString();
        return nullptr;
    }

    // Looks an entry up by its object name, which for the value choices is the key of their text,
    // such as kd_RasterEdge2. That keeps the tests independent of the translated caption.
    static QAction *MenuItem(TOptionsF &F, const QString &Name)
    {
        for (QAction *a : F.tbValues->actions())
            if (a->objectName() == Name)
                return a;
        ADD_FAILURE() << "no menu item " << Name.toStdString();
        return nullptr;
    }

    static void Choose(TOptionsF &F, const QString &Name)
    {
        // A missing entry has already been reported by MenuItem, so there is nothing left to
        // trigger.
        if (QAction *a = MenuItem(F, Name))
            a->trigger();
    }

    // The default -99 makes a missing value stand out from a stored 0. The key handle has to be
    // released again after reading.
    qint32 ReadInt(const QString &Path, const QString &Name)
    {
        qint32 key = 0, value = -99;
        EXPECT_EQ(PC->openKey(Path, false, key), PC_OK);
        PC->readInteger(key, Name, -99, value);
        PC->releaseKey(key);
        return value;
    }

    // A missing text comes back empty, which cannot be told from a stored empty text.
    QString ReadText(const QString &Path, const QString &Name)
    {
        qint32 key = 0;
        QString value;
        EXPECT_EQ(PC->openKey(Path, false, key), PC_OK);
        PC->readText(key, Name, QString(), value);
        PC->releaseKey(key);
        return value;
    }

    // A key of sample values of the "Project" branch, one per (name, kind, value).
    struct TSample {
        const char *Name;
        // Decides how the dialog shows and edits the value. It is stored with the value as an
        // attribute and is independent of the type of Value.
        qint32 Kind;
        OleVariant Value;
    };
    // Has to run before the dialog is opened. The key is created on the way, and its caption
    // attribute names the language text kd_Samples, which the dialog then shows in its path.
    void WriteSamples(const QList<TSample> &Samples)
    {
        qint32 key = 0;
        ASSERT_EQ(PC->openKey(QStringLiteral("Project\\Samples"), true, key), PC_OK);
        PC->setKeyAttributes(key, {QString(), QStringLiteral("|kd_Samples|"), QString(), 0});
        for (const TSample &s : Samples) {
            const TPropAttributes a{QString(), QLatin1Char('|') + QLatin1String(s.Name) + QLatin1Char('|'), QString(),
                                    s.Kind};
            // The variant's own type picks the write call, not Kind. That allows deliberate
            // mismatches, such as a text stored under a kind that expects a number.
            if (s.Value.IsString())
                PC->writeText(key, QLatin1String(s.Name), s.Value.AsString(), a);
            else if (s.Value.IsFloat())
                PC->writeDouble(key, QLatin1String(s.Name), s.Value.AsDouble(), a);
            else
                PC->writeInteger(key, QLatin1String(s.Name), s.Value.AsInteger(), a);
        }
        PC->releaseKey(key);
    }
};

// Follows one value all the way: opened through nested keys, changed in the list, still unchanged
// in the container, and after OK present in both the container and the settings.
TEST_F(OptionsDialogTest, ChoiceIsShownAndReachesContainerAndSettingsOnOk)
{
    const bool ok = Run([&](TOptionsF &F) {
        EXPECT_EQ(F.windowTitle(), FormatMessage(Lang(QStringLiteral("caOF_OptionsForProject")), {P->Project.FileName}));
        // A key row of the "Project" branch opens its key.
        SelectRow(F, QStringLiteral("View"));
        EXPECT_TRUE(F.tbOpen->isVisible());
        // View is opened through the menu entry and Rasters below through the tbOpen action, so
        // both ways into a key are used.
        Choose(F, QStringLiteral("miOpen"));
        EXPECT_EQ(TOptionsF::ItemOf(F.tvPrp->currentItem())->Name, QStringLiteral("View"));
        EXPECT_TRUE(F.acUp->isEnabled());
        SelectRow(F, QStringLiteral("Rasters"));
        F.tbOpen->trigger();
        QTreeWidgetItem *row = SelectRow(F, QStringLiteral("RasterEdge"));
        EXPECT_TRUE(F.tbSubValue->menuAction()->isVisible());
        EXPECT_TRUE(MenuItem(F, QStringLiteral("kd_RasterEdge0"))->isChecked());
        Choose(F, QStringLiteral("kd_RasterEdge2"));
        EXPECT_EQ(row->text(1), Lang(QStringLiteral("kd_RasterEdge2")));
        EXPECT_TRUE(F.acSave->isEnabled());
        // Nothing reaches the container before OK.
        EXPECT_EQ(ReadInt(QStringLiteral("Project\\View\\Rasters"), QStringLiteral("RasterEdge")), 0);
        click(F, QStringLiteral("btOK"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadInt(QStringLiteral("Project\\View\\Rasters"), QStringLiteral("RasterEdge")), 2);
    EXPECT_EQ(P->Settings().RasterEdge(), 2);
    // One change must lead to one reload and one event, not to one for each value the dialog
    // holds.
    EXPECT_EQ(Fired, 1);
    EXPECT_TRUE(P->Project.Changed());
    EXPECT_EQ(P->Host.KernelObject->CallsOf(QStringLiteral("fireEvent")).count(
                  QStringLiteral("fireEvent(onChangeProjectOptions)")),
              1);
}

TEST_F(OptionsDialogTest, OkWithoutChangeReloadsNothingAndFiresNothing)
{
    // Drops the calls recorded during SetUp, so the check for events sees those of the dialog
    // alone.
    P->Host.KernelObject->ClearCalls();
    // OK without a change still answers true. That it had no effect shows in the counter, the
    // changed flag and the missing events.
    EXPECT_TRUE(Run([](TOptionsF &F) { click(F, QStringLiteral("btOK")); }));
    EXPECT_EQ(Fired, 0);
    EXPECT_FALSE(P->Project.Changed());
    EXPECT_TRUE(P->Host.KernelObject->CallsOf(QStringLiteral("fireEvent")).isEmpty());
}

TEST_F(OptionsDialogTest, ValueTextsByKindAndFaultyValues)
{
    // The digits in each name repeat its kind, which makes a failing row easy to find. Numbers are
    // written as qint32 or as doubles on purpose, because that decides how WriteSamples stores
    // them.
    WriteSamples({{"Alt7", 7, qint32(-1)},
                  {"Grid19", 19, 12.5},
                  {"Scale21", 21, qint32(1000)},
                  {"Transp22", 22, qint32(35)},
                  {"Bool3", 3, qint32(1)},
                  {"Koef39", 39, qint32(4)},
                  {"MinScale41", 41, qint32(2500000)},
                  {"Data49", 49, qint32(-1)},
                  {"Open50", 50, qint32(2)},
                  {"Param51", 51, -1234.5},
                  {"Color5", 5, qint32(0x0000FF)},
                  {"Color8", 8, qint32(0x0000FE)},
                  // out of its kind's range or of a type the kind does not read
                  {"Edge4Bad", 4, qint32(7)},
                  {"Grid19Text", 19, QStringLiteral("abc")},
                  {"Select24Bad", 24, qint32(-3)},
                  {"Folder34Int", 34, qint32(5)}});
    // Colours keep red in the lowest byte: 0x0000FF has the name for red, and 0x0000FE, which has
    // no name, appears as #FE0000 with the bytes turned round. An edge of 7 or a selection of -3
    // is out of range and gives an empty text, while a grid size stored as "abc" is read as 0 and
    // shown as "0.000 m".
    const struct {
        const char *Name;
        QString Expected;
    } cases[] = {
        {"Alt7", QStringLiteral("<") + LM->getFormText(QStringLiteral("caMLIPDisplayColSymType6"), 5) + QStringLiteral(">")},
        {"Grid19", QStringLiteral("12.500 m")},
        {"Scale21", QStringLiteral("1 : 1,000")},
        {"Transp22", QStringLiteral("35%")},
        {"Bool3", Lang(QStringLiteral("txTrue"))},
        {"Koef39", QStringLiteral("4x")},
        {"MinScale41", QStringLiteral("1 : 2,500,000")},
        {"Data49", Lang(QStringLiteral("kd_Data3DNewByMirel"))},
        {"Open50", Lang(QStringLiteral("kd_Data3DOpen2"))},
        {"Param51", QStringLiteral("-1,234.500")},
        {"Color5", Lang(QStringLiteral("clRed"))},
        {"Color8", QStringLiteral("#FE0000")},
        {"Edge4Bad", QString()},
        {"Grid19Text", QStringLiteral("0.000 m")},
        {"Select24Bad", QString()},
    };
    Run([&](TOptionsF &F) {
        SelectKey(F, {QStringLiteral("Samples")});
        // The path consists of the project's file name and the translated caption of the key, not
        // of its internal name.
        EXPECT_EQ(F.sbStatus->toolTip(), P->Project.FileName + QStringLiteral("\\") + Lang(QStringLiteral("kd_Samples")));
        for (const auto &c : cases) {
            QTreeWidgetItem *row = SelectRow(F, QLatin1String(c.Name));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->text(1), c.Expected) << c.Name;
        }
        // The alternative shows no swatch; its "..." choice opens the colour dialog on colour 0.
        QTreeWidgetItem *alt = SelectRow(F, QStringLiteral("Alt7"));
        // The value -1 stands for an alternative and not for a colour, so there is nothing to
        // paint a swatch with.
        EXPECT_TRUE(alt->icon(1).isNull());
        EXPECT_TRUE(MenuItem(F, QStringLiteral("caMLIPDisplayColSymType6"))->isChecked());
        QAction *more = MenuItem(F, QStringLiteral("caMLIPDisplayColSymType0"));
        EXPECT_FALSE(more->isChecked());
        // The entry's data is the colour the dialog starts with. As the current value is no
        // colour, that is 0.
        EXPECT_EQ(more->data().toInt(), 0);
        Choose(F, QStringLiteral("caMLIPDisplayColSymType0"));
        // The answer scripted for the colour dialog has to arrive unaltered, and from then on the
        // row has a real colour and a swatch.
        EXPECT_EQ(TOptionsF::ItemOf(alt)->Value.AsInteger(), 0x123456);
        EXPECT_FALSE(alt->icon(1).isNull());
        click(F, QStringLiteral("btCancel"));
    }, [](ModalScript &S) { S.color(0x123456); });
}

// The samples mix three values of kind 1 with one of another kind. The value of the selected row,
// 9 from CS2, has to reach the rows of its own kind before and after it and leave Other at 2.
TEST_F(OptionsDialogTest, AllSameSetsOnlyCoordinateSystemValues)
{
    WriteSamples({{"CS1", 1, qint32(5)}, {"CS2", 1, qint32(9)}, {"Other", 33, qint32(2)}, {"CS3", 1, qint32(0)}});
    Run([&](TOptionsF &F) {
        SelectKey(F, {QStringLiteral("Samples")});
        SelectRow(F, QStringLiteral("CS2"));
        EXPECT_TRUE(F.tbAllSame->isVisible());
        F.tbAllSame->trigger();
        // Each row is looked up again by name, which also moves the selection; the copying is
        // already done by then.
        for (const char *name : {"CS1", "CS2", "CS3"})
            EXPECT_EQ(TOptionsF::ItemOf(SelectRow(F, QLatin1String(name)))->Value.AsInteger(), 9) << name;
        EXPECT_EQ(TOptionsF::ItemOf(SelectRow(F, QStringLiteral("Other")))->Value.AsInteger(), 2);
        click(F, QStringLiteral("btOK"));
    });
    EXPECT_EQ(ReadInt(QStringLiteral("Project\\Samples"), QStringLiteral("CS1")), 9);
    EXPECT_EQ(ReadInt(QStringLiteral("Project\\Samples"), QStringLiteral("Other")), 2);
}

TEST_F(OptionsDialogTest, CoordinateSystemDialogResultKeptOnlyWhenChosen)
{
    const QList<qint32> ids = P->Host.CSManager()->ids();
    ASSERT_FALSE(ids.isEmpty());
    WriteSamples({{"CS1", 1, qint32(0)}});
    // Set to -1 so that a script that never got as far as the two edits fails the comparisons
    // below.
    qint32 afterChoice = -1, afterCancel = -1;
    Run(
        [&](TOptionsF &F) {
            SelectKey(F, {QStringLiteral("Samples")});
            QTreeWidgetItem *row = SelectRow(F, QStringLiteral("CS1"));
            // The first edit is confirmed and the second cancelled, in the order of the answers
            // queued below. After the second the earlier choice has to stand, not the 0 the sample
            // began with.
            F.tbEdit->trigger();
            afterChoice = TOptionsF::ItemOf(row)->Value.AsInteger();
            EXPECT_EQ(row->text(1), P->Host.CSManager()->csName(ids.first()));
            F.tbEdit->trigger();
            afterCancel = TOptionsF::ItemOf(row)->Value.AsInteger();
            click(F, QStringLiteral("btCancel"));
        },
        [](ModalScript &S) {
            // Entry 0 of the list is expected to be the first id of the coordinate system manager,
            // which is what the checks compare with.
            S.form([](QDialog &D) {
                 selectItem(D, QStringLiteral("lbCoordSys"), 0);
                 click(D, QStringLiteral("btOK"));
             }).form([](QDialog &D) { click(D, QStringLiteral("btCancel")); });
        });
    EXPECT_EQ(afterChoice, ids.first());
    EXPECT_EQ(afterCancel, ids.first());
    // Two calls prove that the cancelled edit really opened the dialog, so its unchanged value
    // means something.
    EXPECT_EQ(P->Host.KernelObject->CallsOf(QStringLiteral("coordSysDialog")).size(), 2);
}

// Four values are edited in turn and the editors are answered in the same order: grid size
// confirmed, decimals refused and cancelled, folder chosen, transparency cancelled. Moving one
// edit means moving its answer too.
TEST_F(OptionsDialogTest, EditorsStoreConfirmedValuesOnly)
{
    WriteSamples({{"Grid19", 19, 12.5}, {"Dec33", 33, qint32(2)}, {"Path34", 34, QStringLiteral("/old")},
                  {"Transp22", 22, qint32(35)}});
    const QString folder = TestTempFolder();
    Run(
        [&](TOptionsF &F) {
            SelectKey(F, {QStringLiteral("Samples")});
            SelectRow(F, QStringLiteral("Grid19"));
            F.tbEdit->trigger();
            // The typed "20" is shown again in the form of its kind, with three decimals and the
            // unit.
            EXPECT_EQ(F.lvPrp->currentItem()->text(1), QStringLiteral("20.000 m"));
            SelectRow(F, QStringLiteral("Dec33"));
            F.tbEdit->trigger();
            EXPECT_EQ(F.lvPrp->currentItem()->text(1), QStringLiteral("2"));
            SelectRow(F, QStringLiteral("Path34"));
            F.tbEdit->trigger();
            EXPECT_EQ(F.lvPrp->currentItem()->text(1), folder);
            SelectRow(F, QStringLiteral("Transp22"));
            F.tbEdit->trigger();
            EXPECT_EQ(F.lvPrp->currentItem()->text(1), QStringLiteral("35%"));
            click(F, QStringLiteral("btOK"));
        },
        [&](ModalScript &S) {
            S.form([&](QDialog &D) {
                 EXPECT_EQ(D.windowTitle(), Lang(QStringLiteral("caOF_SetGridSizeCaption")));
                 setText(D, QStringLiteral("eVal"), QStringLiteral("20"));
                 click(D, QStringLiteral("btOK"));
             })
                .form([](QDialog &D) {
                    setText(D, QStringLiteral("eVal"), QStringLiteral("12")); // beyond 9: refused, then cancelled
                    click(D, QStringLiteral("btOK"));
                    click(D, QStringLiteral("btCancel"));
                })
                .file(folder)
                .form([](QDialog &D) { click(D, QStringLiteral("btCancel")); });
        });
    // Read directly as a double, as the fixture's helpers cover whole numbers and texts. The
    // default 0 differs from both the old 12.5 and the new 20, so a missing value would fail.
    EXPECT_DOUBLE_EQ([&] {
        qint32 key = 0;
        double v = 0;
        PC->openKey(QStringLiteral("Project\\Samples"), false, key);
        PC->readDouble(key, QStringLiteral("Grid19"), 0, v);
        PC->releaseKey(key);
        return v;
    }(), 20.0);
    EXPECT_EQ(ReadInt(QStringLiteral("Project\\Samples"), QStringLiteral("Dec33")), 2);
    EXPECT_EQ(ReadText(QStringLiteral("Project\\Samples"), QStringLiteral("Path34")), folder);
}

// Checks the moves at both ends, then two effective moves and their stored form, and in a second
// run the switch that turns the own order off.
TEST_F(OptionsDialogTest, LayersOrderPageMovesAndUseSwitch)
{
    Run([&](TOptionsF &F) {
        SelectKey(F, {QStringLiteral("View"), QStringLiteral("LayersOrder")});
        ASSERT_EQ(F.pgPrp->currentWidget(), F.tsLayersOrder);
        ASSERT_EQ(F.lvLayersOrder->count(), 10);
        EXPECT_EQ(F.lvLayersOrder->item(0)->text(), Lang(QStringLiteral("txPoints")));
        EXPECT_TRUE(F.rbLO2->isChecked());
        // The first row up and the last row down change nothing.
        F.lvLayersOrder->setCurrentRow(0);
        click(F, QStringLiteral("tbU1"));
        F.lvLayersOrder->setCurrentRow(9);
        click(F, QStringLiteral("tbD1"));
        // Moves that go nowhere must not count as a change either, or OK would reload the settings
        // for nothing.
        EXPECT_FALSE(F.Modified);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(F.lvLayersOrder->item(i)->data(Qt::UserRole + 1).toInt(), i + 1);
        // One down from the first place, then the last row to the first place.
        F.lvLayersOrder->setCurrentRow(0);
        // From 1, 2, 3 … 10 this step gives 2, 1, 3 … 10, and taking the last row to the top then
        // gives 10, 2, 1, 3 … 9.
        click(F, QStringLiteral("tbD1"));
        EXPECT_EQ(F.lvLayersOrder->item(1)->data(Qt::UserRole + 1).toInt(), 1);
        // The selection travels with the moved row, so pressing the button again would move the
        // same layer on.
        EXPECT_EQ(F.lvLayersOrder->currentRow(), 1);
        F.lvLayersOrder->setCurrentRow(9);
        click(F, QStringLiteral("tbUA"));
        EXPECT_EQ(F.lvLayersOrder->currentRow(), 0);
        click(F, QStringLiteral("btOK"));
    });
    // Two digits per layer in display order: 10 02 01 03 and so on up to 09.
    EXPECT_EQ(ReadText(QStringLiteral("Project\\View\\LayersOrder"), QStringLiteral("LayersOrder")),
              QStringLiteral("10020103040506070809"));
    EXPECT_EQ(EncodeLayersOrder(P->Settings().LayersOrder()), QStringLiteral("10020103040506070809"));

    Run([&](TOptionsF &F) {
        SelectKey(F, {QStringLiteral("View"), QStringLiteral("LayersOrder")});
        // A row in the middle could move either way, so the disabled buttons below are due to the
        // switch and not to the end of the list.
        F.lvLayersOrder->setCurrentRow(3);
        F.rbLO1->click();
        EXPECT_FALSE(F.lvLayersOrder->isEnabled());
        EXPECT_FALSE(F.tbUA->isEnabled());
        EXPECT_FALSE(F.tbDA->isEnabled());
        click(F, QStringLiteral("btOK"));
    });
    EXPECT_FALSE(P->Settings().UseLayersOrder());
}

TEST_F(OptionsDialogTest, CancelAfterResetKeepsEverything)
{
    // A dump of all the settings catches a side effect of the reset on any value it covers, not
    // just on the edge that is edited here.
    const QString before = Dump(P->Settings());
    EXPECT_FALSE(Run([&](TOptionsF &F) {
        SelectKey(F, {QStringLiteral("View"), QStringLiteral("Rasters")});
        SelectRow(F, QStringLiteral("RasterEdge"));
        Choose(F, QStringLiteral("kd_RasterEdge1"));
        QTreeWidgetItem *selected = F.tvPrp->currentItem();
        // The caption is copied before the reset and compared as text, so the check holds even if
        // the tree gets new items.
        const QString caption = selected->text(0);
        F.acReset->trigger();
        EXPECT_EQ(F.tvPrp->currentItem()->text(0), caption);
        // The reset turns the chosen 1 back into 0. The row is looked up again and not reused from
        // before the reset.
        EXPECT_EQ(SelectRow(F, QStringLiteral("RasterEdge"))->text(1), Lang(QStringLiteral("kd_RasterEdge0")));
        // A further choice after the reset makes sure that Cancel has both a reset and an edit to
        // discard.
        Choose(F, QStringLiteral("kd_RasterEdge2"));
        click(F, QStringLiteral("btCancel"));
    }));
    EXPECT_EQ(ReadInt(QStringLiteral("Project\\View\\Rasters"), QStringLiteral("RasterEdge")), 0);
    EXPECT_EQ(Dump(P->Settings()), before);
    EXPECT_EQ(Fired, 0);
}

TEST_F(OptionsDialogTest, SaveAsDefaultWritesContainerSettingsAndRegistry)
{
    EXPECT_TRUE(Run([&](TOptionsF &F) {
        SelectKey(F, {QStringLiteral("View"), QStringLiteral("Rasters")});
        SelectRow(F, QStringLiteral("RasterEdge"));
        Choose(F, QStringLiteral("kd_RasterEdge1"));
        // No OK follows: this button has to close the dialog by itself, and with a true answer.
        click(F, QStringLiteral("btSaveAsDefault"));
    }));
    EXPECT_EQ(ReadInt(QStringLiteral("Project\\View\\Rasters"), QStringLiteral("RasterEdge")), 1);
    EXPECT_EQ(P->Settings().RasterEdge(), 1);
    // A separate settings object is filled from the registry, so its value cannot come from the
    // project in memory.
    TMRProjectSettings_ defaults;
    defaults.LoadFromRegistry(HKEY_CURRENT_USER, DefaultKey);
    EXPECT_EQ(defaults.RasterEdge(), 1);
}

TEST_F(OptionsDialogTest, ForeignKeyRunsItsCommandAndCountsOnlyReportedChanges)
{
    qint32 key = 0;
    ASSERT_EQ(PC->openKey(QStringLiteral("Foreign"), true, key), PC_OK);
    // The first attribute names the command to run for this key. It has to match the name
    // registered below.
    PC->setKeyAttributes(key, {QStringLiteral("cmdForeignOptions"), QStringLiteral("|kd_Foreign|"), QString(), 0});
    PC->releaseKey(key);
    // The command refers to these two variables, so each case can set them anew without
    // registering the command again.
    bool change = false;
    qint32 answer = 0;
    TKernelCommand command;
    command.Name = QStringLiteral("cmdForeignOptions");
    command.Execute = [&](qint32, QString &) {
        // The change is made in the container while the dialog is open, as a command of another
        // module would do it.
        if (change) {
            qint32 k = 0;
            PC->openKey(QStringLiteral("Foreign"), false, k);
            PC->writeInteger(k, QStringLiteral("X"), 1, {});
            PC->releaseKey(k);
        }
        return answer;
    };
    P->Host.KernelObject->commandManager()->registerCommand(command);

    // Modified is expected in the one case where the command wrote something and answered 0. The
    // answer 5 stands for a failed command and must not mark the dialog.
    const struct {
        const char *Case;
        bool Change;
        qint32 Answer;
        bool Modified;
    } cases[] = {{"no change", false, 0, false}, {"change", true, 0, true}, {"failure", false, 5, false}};
    for (const auto &c : cases) {
        change = c.Change;
        answer = c.Answer;
        Run([&](TOptionsF &F) {
            SelectKey(F, {QStringLiteral("Foreign")});
            // A key with a command of its own shows a single row in place of its values.
            ASSERT_EQ(F.lvPrp->topLevelItemCount(), 1);
            QTreeWidgetItem *row = F.lvPrp->topLevelItem(0);
            EXPECT_EQ(row->text(1), Lang(QStringLiteral("kd_Folder")));
            F.lvPrp->setCurrentItem(row);
            // Sending the signal takes the place of a mouse double click, so neither the row's
            // position nor its visibility matters.
            emit F.lvPrp->itemDoubleClicked(row, 0);
            EXPECT_EQ(F.Modified, c.Modified) << c.Case;
            click(F, QStringLiteral("btCancel"));
        });
    }
    // One call per case, which shows that the command also ran where Modified stayed false.
    EXPECT_EQ(P->Host.KernelObject->CallsOf(QStringLiteral("executeCommand")).size(), 3);
}

} // namespace
