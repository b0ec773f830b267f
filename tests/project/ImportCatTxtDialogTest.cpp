// The categories text import dialog: the lists it shows, editing a colour, the mapping file's errors, OK and Cancel.
#include "project/fImportCatTxt.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets its own folder, a tool file with one category of three definitions, and a target
// list that already holds a category. The tests call ImportCategoriesFromText while a ModalScript
// works the dialog: its callback edits and clicks, and the answers queued on it serve the colour
// and file choosers that the actions open. What the import did is then read from the target list
// and from the calls the script recorded.
class ImportCatTxtDialogTest : public testing::Test {
protected:
    QTemporaryDir Dir;
    QString ToolFile;
    TCategories_ Target{nullptr};

    void SetUp() override
    {
        // Highway and Well share colour index 3 and Label has index 1, so the dialog gets two
        // colour rows. Only Well names a cell and only Highway has a line style, which gives one
        // row in each of the other two lists.
        ToolFile = Write("tools.txt", "Roads\r\n\tvrstva 1\r\n"
                                      "\tHighway | mline; co=3; st=0; wt=2\r\n"
                                      "\tWell | placesymbol; co=3; cn=WELL\r\n"
                                      "\tLabel | text; co=1\r\n");
        // With one category present beforehand, a count of 2 means the import appended, and a
        // count of 1 means the target was left alone.
        Target.Add(QStringLiteral("Existing"));
    }
    // A failed open is reported with EXPECT, since a function that returns a value cannot use
    // ASSERT. The QFile destructor closes the file on return, so the data is on disk before the
    // import reads it.
    QString Write(const char *Name, const QByteArray &Data)
    {
        const QString path = Dir.filePath(QString::fromUtf8(Name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Data);
        return path;
    }
    // The action is looked up by object name and triggered directly, without a menu or button.
    // ASSERT_NE leaves only this helper, so after a wrong name the caller's script still runs on
    // to its closing click.
    static void Trigger(QDialog &Form, const char *Action)
    {
        auto *action = Form.findChild<QAction *>(QString::fromUtf8(Action));
        ASSERT_NE(action, nullptr) << Action;
        action->trigger();
    }
};

} // namespace

TEST_F(ImportCatTxtDialogTest, EditedColourReachesTheCategoriesOnOK)
{
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Import ze souboru"));
        EXPECT_EQ(itemCount(form, "lbColors"), 2); // "1" and "3", sorted
        EXPECT_EQ(itemCount(form, "lbPoints"), 1);
        EXPECT_EQ(itemCount(form, "lbLines"), 1);
        auto *colors = findControl<QTreeWidget>(form, "lbColors");
        EXPECT_EQ(colors->topLevelItem(1)->text(0), QStringLiteral("3"));
        // TColor keeps red in the low byte, so the default 255 for index 3 is shown as #FF0000.
        EXPECT_EQ(colors->topLevelItem(1)->text(2), QStringLiteral("#FF0000"));
        // The edit works on the current row, so index 3 must be made current before acEdit is
        // triggered.
        colors->setCurrentItem(colors->topLevelItem(1));
        Trigger(form, "acEdit");
        EXPECT_EQ(colors->topLevelItem(1)->text(2), QStringLiteral("#00FF00"));
        click(form, "btOK");
    });
    // Queued before the import opens the dialog, where acEdit uses it. Pure green reads the same
    // in RGB and in TColor's byte order, so the shown text and the stored value can be compared
    // with the same digits.
    script.color(0x00FF00);
    ASSERT_TRUE(ImportCategoriesFromText(nullptr, ToolFile, &Target, nullptr, nullptr));
    ASSERT_EQ(Target.Count(), 2);
    const TSubcategories_ *roads = Target.GetItem(1);
    ASSERT_EQ(roads->Count(), 3);
    EXPECT_EQ(roads->GetItem(0)->Color, TColor(0x00FF00));
    EXPECT_EQ(roads->GetItem(1)->Color, TColor(0x00FF00)) << "both share the row of index 3";
    EXPECT_EQ(roads->GetItem(2)->Color, TColor(0xFF0000)) << "index 1 is blue";
    // The table number is the position of the category within the imported file, here 1, although
    // Roads is the second category of the target.
    EXPECT_EQ(roads->GetItem(1)->Table, QStringLiteral("B0001"));
}

TEST_F(ImportCatTxtDialogTest, CancelAddsNothingAndMissingFileShowsNothing)
{
    ModalScript script([](QDialog &form) {
        auto *colors = findControl<QTreeWidget>(form, "lbColors");
        // A colour is edited before Cancel, so the test also covers leaving a dialog with changed
        // rows.
        colors->setCurrentItem(colors->topLevelItem(0));
        Trigger(form, "acEdit");
        click(form, "btCancel");
    });
    script.color(0x123456);
    EXPECT_FALSE(ImportCategoriesFromText(nullptr, ToolFile, &Target, nullptr, nullptr));
    EXPECT_EQ(Target.Count(), 1);

    EXPECT_FALSE(ImportCategoriesFromText(nullptr, Dir.filePath(QStringLiteral("none.txt")), &Target, nullptr,
                                          nullptr));
    EXPECT_EQ(Target.Count(), 1);
}

TEST_F(ImportCatTxtDialogTest, MappingFileSavedAndLoadedWithErrorsShown)
{
    const QString saved = Dir.filePath(QStringLiteral("map.xml"));
    // The unclosed elements make this a parse error, whereas the next file is valid and names a
    // cell, TREE, that the tool file lacks.
    const QString broken = Write("broken.xml", "<Items><Colors>");
    const QString extra = Write("extra.xml", "<Items><Points><Point ID=\"TREE\" Symbol=\"4\"/></Points></Items>");
    ModalScript script([&](QDialog &form) {
        Trigger(form, "acSave");
        Trigger(form, "acLoad");  // broken: an error box, nothing changes
        EXPECT_EQ(itemCount(form, "lbPoints"), 1);
        Trigger(form, "acLoad");  // a cell the file does not use becomes a row
        EXPECT_EQ(itemCount(form, "lbPoints"), 2);
        Trigger(form, "acSave");  // into a folder that does not exist
        click(form, "btOK");
    });
    // The answers are used up in the order of the four actions above: save, load, load, save.
    // Adding or moving an action in the script means changing this chain too.
    script.file(saved).file(broken).file(extra).file(Dir.filePath(QStringLiteral("no/map.xml")));
    ASSERT_TRUE(ImportCategoriesFromText(nullptr, ToolFile, &Target, nullptr, nullptr));
    EXPECT_TRUE(QFile::exists(saved));
    // Only the broken load and the save into the missing folder give a message. Neither closes the
    // dialog, so OK still imports.
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("broken.xml")));
    EXPECT_TRUE(script.messages().at(0).Text.contains(QStringLiteral("line: ")));
    EXPECT_TRUE(script.messages().at(1).Text.contains(QStringLiteral("map.xml")));
    EXPECT_EQ(script.fileDialogs().at(0).Kind, TFileDialogCall::Save);
    EXPECT_TRUE(script.fileDialogs().at(0).OverwritePrompt);
    EXPECT_EQ(script.fileDialogs().at(0).Filter, QStringLiteral("*.xml|*.xml|*.*|*.*"));
}

// The colour column shows each row's colour as a filled swatch across the cell, a usable size to tell colours
// apart (not a thin line), and each row in its own colour.
TEST_F(ImportCatTxtDialogTest, ColourSwatchesAreFilledRectangles)
{
    struct Swatch {
        QRgb Colour;
        QRect Bounds; // of the pixels in that colour inside the row's colour cell
    };
    QList<Swatch> swatches;
    ModalScript script([&](QDialog &form) {
        auto *colors = findControl<QTreeWidget>(form, "lbColors");
        form.show();
        // A selected or current row may be painted with a highlight, which would change the pixels
        // the swatch is matched against.
        colors->clearSelection();
        colors->setCurrentItem(nullptr);
        // RGB32 pixels read back as opaque, just like the value of QColor::rgb(), so the two can
        // be compared directly.
        const QImage image = colors->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int row = 0; row < colors->topLevelItemCount(); ++row) {
            QTreeWidgetItem *item = colors->topLevelItem(row);
            const QRgb colour = QColor(item->text(2)).rgb();
            const QRect line = colors->visualItemRect(item);
            // The row's rectangle gives the vertical extent and column 1 the horizontal one, so
            // the same colour elsewhere in the row is not counted.
            const QRect cell(colors->columnViewportPosition(1), line.top(), colors->columnWidth(1), line.height());
            // Starts as a null rectangle, which a union ignores: the first matching pixel sets the
            // bounds and later ones widen them. Without a match the width stays 0 and the size
            // check below fails.
            QRect bounds;
            for (int y = cell.top(); y <= cell.bottom() && y < image.height(); ++y)
                for (int x = cell.left(); x <= cell.right() && x < image.width(); ++x)
                    if (image.pixel(x, y) == colour)
                        bounds |= QRect(x, y, 1, 1);
            swatches << Swatch{colour, bounds};
        }
        click(form, "btCancel");
    });
    EXPECT_FALSE(ImportCategoriesFromText(nullptr, ToolFile, &Target, nullptr, nullptr));
    ASSERT_EQ(swatches.size(), 2);
    EXPECT_NE(swatches[0].Colour, swatches[1].Colour);
    for (const Swatch &s : swatches) {
        SCOPED_TRACE(QColor(s.Colour).name().toStdString());
        EXPECT_GE(s.Bounds.width(), 80);
        EXPECT_GE(s.Bounds.height(), 9);
    }
}
