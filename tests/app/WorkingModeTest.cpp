// The working-mode settings: their key in the registry, the setters that write value by value, the values pushed
// into the options, the project and the kernel, and the dialog.
#include "RunningAppFixture.h"

#include "app/fAeroSet.h"
#include "foundation/ColorTable.h"
#include "platform/uSysUtils.h"
#include "project/uMRProjectSettings.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The path names no root. RegValue uses the default root of TRegistry while WriteValues is given
// HKEY_CURRENT_USER, and the tests depend on both reaching the same key.
const QString AeroKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\AeroMirel");

class WorkingModeTest : public RunningAppTest {
protected:
    // A missing key or value gives an invalid QVariant, so it cannot be taken for a stored 0 or an
    // empty text. Strings are read as strings and every other type as an integer.
    static QVariant RegValue(const QString &Name)
    {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly(AeroKey) || !reg.ValueExists(Name))
            return {};
        if (reg.GetDataType(Name) == TRegDataType::rdString)
            return reg.ReadString(Name);
        return reg.ReadInteger(Name);
    }
};

TEST_F(WorkingModeTest, FirstStartWritesTheDefaultsOnce)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(AeroKey));
    // The fixture has already started the application, so the defaults must be there before the
    // test does anything. The exact count also catches a value that is written but not checked
    // below.
    EXPECT_EQ(reg.GetValueNames().size(), 12);
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirel3DData")), QVariant(1));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelAreasColor")), QVariant(255));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelAreasSymbol")), QVariant(2));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelDefaultCS")), QVariant(1005));
    // The default width is taken from the edit options, so it is compared with them and not with a
    // fixed number.
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelEditWidth")), QVariant(App->Options->Edit()->ObjectsWidth()));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelLinesColor")), QVariant(65535));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelLinesSymbol")), QVariant(4));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelPointsColor")), QVariant(255));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelPointsSymbol")), QVariant(7));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelProjectName")), QVariant(QStringLiteral("AeroMirelProject")));
    // Only the end is compared, as the leading part of the folder depends on the machine.
    EXPECT_TRUE(RegValue(QStringLiteral("AeroMirelProjectsFolder")).toString().endsWith(QStringLiteral("/AeroMirel")));
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelTransparency")), QVariant(30));

    // Edited values survive the next start; the options' DefaultCS is the default of a new key; an unreadable
    // value keeps its field.
    App->SetAeroMirelLinesSymbol(9);
    App->SetAeroMirelProjectName(QStringLiteral("Flight"));
    // A text is written where a number is expected. Loading must then leave the field at 30.
    WriteValues(HKEY_CURRENT_USER, AeroKey,
                [](TRegistry &r) { r.WriteString(QStringLiteral("AeroMirelTransparency"), QStringLiteral("x")); });
    // Both steps of a start are repeated: the first must not put defaults over existing values,
    // the second reads them into the fields.
    App->InitWorkingModeSettings();
    App->LoadWorkingModeSettings();
    EXPECT_EQ(App->AeroMirelLinesSymbol, 9);
    EXPECT_EQ(App->AeroMirelProjectName, QStringLiteral("Flight"));
    EXPECT_EQ(App->AeroMirelTransparency, 30);

    // With the registry cleared the key is missing again, so defaults are written anew. DefaultCS
    // is stored only now, long after the start, and must still replace 1005 by 1002 in both the
    // field and the registry.
    AppTest::ClearRegistry();
    WriteValues(HKEY_CURRENT_USER, SystemOptionsKey, [](TRegistry &r) { r.WriteInteger(QStringLiteral("DefaultCS"), 1002); });
    App->InitWorkingModeSettings();
    EXPECT_EQ(App->AeroMirelDefaultCS, 1002);
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelDefaultCS")), QVariant(1002));
}

TEST_F(WorkingModeTest, SettersWriteValueByValue)
{
    App->put_aeroMirelEditWidth(15);
    EXPECT_EQ(App->AeroMirelEditWidth, 15);
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelEditWidth")), QVariant(15));
    // The setter changes the field and the registry only. The width in the edit options stays at
    // 10; it follows when the dialog is closed with OK.
    EXPECT_EQ(App->Options->Edit()->ObjectsWidth(), 10);

    // Names compare with regard to case.
    App->SetAeroMirelProjectName(QStringLiteral("aeromirelproject"));
    // A comparison without regard to case would find the name unchanged and leave the old spelling
    // in the registry.
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelProjectName")), QVariant(QStringLiteral("aeromirelproject")));
    // An unchanged value is not written again.
    WriteValues(HKEY_CURRENT_USER, AeroKey, [](TRegistry &r) { r.WriteInteger(QStringLiteral("AeroMirelAreasColor"), 1); });
    // The registry was changed behind the application's back while the field still holds 255. The
    // setter compares with the field, finds no difference and leaves the 1 in place.
    App->SetAeroMirelAreasColor(255);
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelAreasColor")), QVariant(1));
    App->put_aeroMirelTransparency(55);
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelTransparency")), QVariant(55));
    // Unlike the width, the transparency goes straight into the open project, for both kinds of
    // areas.
    EXPECT_EQ(App->Project->Settings()->MirelBlockAreasTransparency(), 55);
    EXPECT_EQ(App->Project->Settings()->ShapeFileAreasTransparency(), 55);
}

TEST_F(WorkingModeTest, ThreeDDataFollowsTheSetting)
{
    // The options and the project are first set to the opposite of what is expected, so that each
    // later check proves a write.
    App->Options->Edit()->SetData3DNewByProject(true);
    App->Options->Edit()->SetData3DNew(0);
    App->Project->Settings()->SetData3DNew(0);
    // The default is on, and setting an unchanged value may do nothing. Switching it off first
    // makes the next call a real change.
    App->SetAeroMirel3DData(false);
    App->put_aeroMirel3DData(1);
    EXPECT_TRUE(App->AeroMirel3DData);
    // The setting takes over from the project, so the choice by project must be switched off as
    // well as the value being set.
    EXPECT_FALSE(App->Options->Edit()->Data3DNewByProject());
    EXPECT_EQ(App->Options->Edit()->Data3DNew(), 1);
    EXPECT_EQ(App->Project->Settings()->Data3DNew(), 1);
    EXPECT_EQ(RecKernel->cache()->data3D(1), 1);

    // Without a project only the two options change.
    App->Project->SetChanged(false);
    // The project was marked as unchanged just before, so closing it has nothing to ask about
    // saving. The setter must then work with a null project.
    ASSERT_TRUE(App->CloseCurrentProject());
    ASSERT_EQ(App->Project, nullptr);
    App->Options->Edit()->SetData3DNewByProject(true);
    App->put_aeroMirel3DData(0);
    EXPECT_FALSE(App->Options->Edit()->Data3DNewByProject());
    EXPECT_EQ(App->Options->Edit()->Data3DNew(), 0);
}

TEST_F(WorkingModeTest, DialogChecksTheFolderAndApplies)
{
    const QString folder = Dir.filePath(QStringLiteral("flights"));
    // The folder has to exist, because OK refuses one that does not.
    QDir().mkpath(folder);
    App->SetAeroMirelLinesColor(0xF5F5F5);
    App->SetAeroMirelPointsColor(0x000080);
    // The lambda refers to the script that holds it. That works because it runs only when the
    // dialog opens, after the script has been constructed.
    ModalScript script([&](QDialog &form) {
        auto &dialog = static_cast<TAeroSetF &>(form);
        // Near-white lines on black, darker points on white.
        EXPECT_EQ(dialog.imLine->property("BackColor").toUInt(), 0x000000u);
        EXPECT_EQ(dialog.imPoint->property("BackColor").toUInt(), 0xFFFFFFu);
        // The sample line follows the width box at once: it is already 4 high below, before OK is
        // pressed.
        EXPECT_EQ(dialog.Shape1->height(), dialog.seSize->value());
        const QString missing = Dir.filePath(QStringLiteral("none"));
        setText(form, "eFolder", missing);
        // Another page is opened first, so that the return to page 0 after the refused OK can be
        // seen.
        dialog.pgAero->setCurrentIndex(2);
        click(form, "btOK");
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Text(QStringLiteral("msFolderNotExist")), {missing}));
        EXPECT_EQ(script.messages().at(0).Icon, 16);
        EXPECT_EQ(dialog.pgAero->currentIndex(), 0);
        // The whole wrong path is selected, so typing replaces it.
        EXPECT_EQ(dialog.eFolder->selectedText(), missing);
        EXPECT_TRUE(form.isVisible() || form.result() == 0);
        // The refused OK left the form open, so the same script corrects the folder and confirms a
        // second time.
        setText(form, "eFolder", folder);
        setText(form, "eName", QStringLiteral("Survey"));
        setText(form, "seTransparent", QStringLiteral("70"));
        setText(form, "seSize", QStringLiteral("4"));
        EXPECT_EQ(dialog.Shape1->height(), 4);
        check(form, "cb3D", false);
        click(form, "btOK");
    });
    // The result is 0 for OK and 1 for Cancel, so it must not be read as a truth value.
    EXPECT_EQ(App->EditAeroMirelByDialog(), 0);
    EXPECT_EQ(App->AeroMirelProjectsFolder, folder);
    EXPECT_EQ(App->AeroMirelProjectName, QStringLiteral("Survey"));
    EXPECT_EQ(App->AeroMirelTransparency, 70);
    EXPECT_EQ(App->AeroMirelEditWidth, 4);
    // Here the new width does reach the edit options, which the setter alone does not change.
    EXPECT_EQ(App->Options->Edit()->ObjectsWidth(), 4);
    EXPECT_FALSE(App->AeroMirel3DData);
    EXPECT_EQ(App->Project->Settings()->MirelBlockAreasTransparency(), 70);
    EXPECT_EQ(RegValue(QStringLiteral("AeroMirelProjectsFolder")), QVariant(folder));

    // Cancel leaves everything; a point picked in the standard library is kept by OK.
    ModalScript cancel([](QDialog &form) {
        setText(form, "eName", QStringLiteral("Other"));
        click(form, "btCancel");
    });
    EXPECT_EQ(App->EditAeroMirelByDialog(), 1);
    EXPECT_EQ(App->AeroMirelProjectName, QStringLiteral("Survey"));
}

TEST_F(WorkingModeTest, CoordinateSystemThroughTheKernel)
{
    App->SetAeroMirelProjectsFolder(Dir.path());
    const ComPtr<IMRCSManager> cs = RecKernel->csManager();
    ASSERT_GE(cs->ids().size(), 2);
    // Any system other than the current one will do: the second, or the first if the second is
    // already the default.
    const qint32 other = cs->ids().at(1) == App->AeroMirelDefaultCS ? cs->ids().at(0) : cs->ids().at(1);
    const QString chosenFolder = Dir.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosenFolder);
    ModalScript script;
    // This answer is registered first but used last, when btBrowse is clicked after the coordinate
    // chooser has closed.
    script.file(chosenFolder);
    script.form([&](QDialog &form) {
        EXPECT_EQ(text(form, "eCS"), cs->csName(App->AeroMirelDefaultCS));
        click(form, "btCS");
        EXPECT_EQ(text(form, "eCS"), cs->csName(other));
        click(form, "btBrowse");
        EXPECT_EQ(text(form, "eFolder"), chosenFolder);
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_EQ(script.fileDialogs().at(0).Kind, TFileDialogCall::Folder);
        // The browse dialog has to open in the current projects folder, the one set at the top of
        // the test.
        EXPECT_EQ(script.fileDialogs().at(0).InitialDir, Dir.path());
        click(form, "btOK");
    });
    // This form opens within the click on btCS. The row is found by the id stored in its item, so
    // the test does not depend on the order of the list.
    script.form([&](QDialog &chooser) {
        auto *list = findControl<QListWidget>(chooser, QStringLiteral("lbCoordSys"));
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == other)
                list->setCurrentRow(i);
        click(chooser, "btOK");
    });
    EXPECT_EQ(App->EditAeroMirelByDialog(), 0);
    EXPECT_EQ(App->AeroMirelDefaultCS, other);
    EXPECT_EQ(App->AeroMirelProjectsFolder, chosenFolder);
    // The chooser must come from the kernel, and one click may ask for it only once.
    EXPECT_EQ(RecKernel->CallsOf(QStringLiteral("coordSysDialog")).size(), 1);
}

TEST_F(WorkingModeTest, PointsArePickedInTheStandardLibrary)
{
    const QString folder = Dir.path();
    // The default projects folder need not exist, and OK would then be refused. The temporary
    // folder does exist.
    App->SetAeroMirelProjectsFolder(folder);
    ModalScript script;
    script.form([&](QDialog &form) {
        click(form, "btPoint");
        click(form, "btOK");
    });
    script.form([&](QDialog &picker) {
        // The library is fixed to the standard one.
        EXPECT_FALSE(isEnabled(picker, "cbLibs"));
        EXPECT_EQ(currentIndex(picker, "cbLibs"), App->SymbolLibs()->IndexOfFile(QStringLiteral("STDLIB")));
        auto *colours = findControl<TColorTable>(picker, QStringLiteral("cbColDef"));
        // The colour reads 0x0000FF below, because red is the lowest byte of a TColor.
        colours->SetSelectedItem(colours->Items()->GetItem(9)); // red
        selectItem(picker, "lbSymDef", 1);
        click(picker, "btOK");
    });
    EXPECT_EQ(App->EditAeroMirelByDialog(), 0);
    EXPECT_EQ(App->AeroMirelPointsColor, 0x0000FF);
    // The expected value comes from the library itself: row 1 of the picker is symbol 1 of the
    // library at index 0. The pointer is checked before use, as the lookup can give null.
    const TSymbolTransferDraw *draw = GetSymLibDraw(App->SymbolLibs()->GetItem(0), 1);
    ASSERT_NE(draw, nullptr);
    // What is stored is a value held by the symbol, not the number of the row picked in the list.
    EXPECT_EQ(App->AeroMirelPointsSymbol, draw->GetItemValue(1).AsInteger());
}

} // namespace
