// The expression list window and its name dialog driven by their controls: the working copy, the initial text,
// the six commands, the expression box, the results, and the refusals of the name dialog.
#include "NamedEntry.h"
#include "project/ProjectTestSupport.h"

#include "datatree/uDataTree.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgr.h"
#include "foundation/uHTMLHelpHook.h"
#include "platform/uHelpViewer.h"
#include "support/EnglishTexts.h"
#include "support/RecordingHelpViewer.h"
#include "platform/uProgramInfo.h"
#include "project/fExpressList.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTreeWidget>

namespace {

// Supplies what the window asks of the application: a data tree, the main form, the layers that
// use an expression, and the mark for a modified project. Tests set Users and MainForm before
// opening the window and read Modified after it has closed, so one host can serve several windows
// in a row when the count is reset between them.
struct TListHost : TTestProjectHost {
    TDataTree_ Tree;
    // The tree receives this same object. A table is looked up by the object and not by its name,
    // so a test that wants the table found must pass Table itself.
    ComPtr<IUnknown> Table{new TNamedEntry(QStringLiteral("roads"))};
    int Modified = 0;
    QWidget *MainForm = nullptr;
    TListHost()
    {
        // The tests compare captions and messages with EnglishText, so the English texts have to
        // be loaded before a window takes its own from the language manager.
        KernelObject->languageManager()->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        Tree.ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(new TNamedEntry(QStringLiteral("db"))))
            ->AddChild(di_table, Table);
    }
    IProjectDataTree *ProjectDataTree() override { return &Tree; }
    // Counts the calls and returns no project, so a caller gets null here and a test sees how
    // often the window reported a change.
    TMRProject_ *MarkProjectModified() override
    {
        ++Modified;
        return nullptr;
    }
    QWidget *GetMainForm() override { return MainForm; }
    // The layers that draw with an expression, by its ID.
    QHash<qint32, QStringList> Users;
    // An ID without an entry gives an empty list, which means that no layer uses the expression.
    // Deletion is therefore allowed unless a test fills Users first.
    QStringList LayersUsingExpression(qint32 ID) override { return Users.value(ID); }
};

// Gives each row as "name|description" in the order shown. An item without a description ends in
// the bar, as in "Length|".
QStringList Rows(QDialog &Form)
{
    QStringList out;
    auto *lv = findControl<QTreeWidget>(Form, "lvExp");
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        out << lv->topLevelItem(i)->text(0) + QLatin1Char('|') + lv->topLevelItem(i)->text(1);
    return out;
}

// The name of the selected row; empty without one.
QString Selected(QDialog &Form)
{
    // Unnamed items have no row, so an empty result means that no row is selected and cannot stand
    // for an item with an empty name.
    const QList<QTreeWidgetItem *> rows = findControl<QTreeWidget>(Form, "lvExp")->selectedItems();
    return rows.isEmpty() ? QString() : rows.first()->text(0);
}

// Throws when the name is missing. A gtest assertion here would leave only this helper, and the
// script would go on clicking with the former row still selected.
void SelectRow(QDialog &Form, const QString &Name)
{
    auto *lv = findControl<QTreeWidget>(Form, "lvExp");
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->text(0) == Name) {
            lv->setCurrentItem(lv->topLevelItem(i));
            return;
        }
    throw std::runtime_error("no row " + Name.toStdString());
}

// Reads the list itself, so unnamed items appear too, as in "=LEN * 2". This shows what the rows
// of the window cannot: whether hidden items kept their text and place.
QStringList Names(const TExpressionList_ &List)
{
    QStringList out;
    for (int i = 0; i < List.Count(); ++i)
        out << List.GetItem(i)->Name + QLatin1Char('=') + List.GetItem(i)->Expression;
    return out;
}

// Every test starts with three items whose IDs are 1, 2 and 3, the middle one unnamed. Rows and
// list indexes therefore differ: "Length" is the second row but has index 2, and the window's
// functions return the list index.
class ExpressListWindowTest : public ProjectTest {
protected:
    TListHost Host;
    TExpressionList_ List;

    void SetUp() override
    {
        ProjectTest::SetUp();
        List.Add(QStringLiteral("Area"), QStringLiteral("AREA"), QStringLiteral("the area"));
        List.Add(QString(), QStringLiteral("LEN * 2"), QString()); // unnamed: no row
        List.Add(QStringLiteral("Length"), QStringLiteral("LEN"), QString());
    }
};

} // namespace

TEST_F(ExpressListWindowTest, PlainExpressionIsOfferedAsANewItem)
{
    // NameTaken puts the default name into the list beforehand, so that the offered item has to
    // take the next free name, the default one followed by " 2".
    struct Case {
        bool Ok;
        bool NameTaken;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Ok);
        // OK adds an item to the list it was given, so each case works on its own copy and starts
        // from the same three items.
        TExpressionList_ list;
        list.Assign(List);
        if (c.NameTaken)
            list.Add(EnglishText("caExsListDefName"), QStringLiteral("1"), QString());
        const QString name = c.NameTaken ? EnglishText("caExsListDefName") + QStringLiteral(" 2") : EnglishText("caExsListDefName");
        Host.Modified = 0;
        // The call that shows the window returns only after a button has closed it, so the steps
        // to carry out inside are handed over beforehand.
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(form.windowTitle(), EnglishText("caExsListCaption"));
            EXPECT_EQ(text(form, "btNew"), EnglishText("caExsListNewExp"));
            // The unnamed item has no row. "Area", "Length" and the offered item make three rows,
            // and the taken default name makes a fourth.
            EXPECT_EQ(Rows(form).size(), c.NameTaken ? 4 : 3);
            EXPECT_EQ(Rows(form).first(), QStringLiteral("Area|the area"));
            EXPECT_EQ(Selected(form), name);
            EXPECT_EQ(text(form, "meExp"), QStringLiteral("a + b"));
            for (const char *b : {"btCopy", "btRename", "btEdit", "btDelete", "meExp"})
                EXPECT_TRUE(isEnabled(form, QLatin1String(b))) << b;
            click(form, c.Ok ? "btOK" : "btCancel");
        });
        // A new item goes to the end, so its index equals the count before the call. With three
        // items the result is 3 and the ID is 4, because the IDs 1 to 3 are in use.
        const int count = list.Count();
        const int result = ShowExpressListForDataItem(nullptr, &Host, &list, 0, nullptr, QStringLiteral("a + b"));
        if (!c.Ok) {
            // Cancel returns -1 and drops the working copy: the item the window had already shown
            // as a selected row never reaches the list.
            EXPECT_EQ(result, -1);
            EXPECT_EQ(list.Count(), count);
            EXPECT_EQ(Host.Modified, 0);
            continue;
        }
        ASSERT_EQ(result, count);
        EXPECT_EQ(list.GetItem(result)->Name, name);
        EXPECT_EQ(list.GetItem(result)->Expression, QStringLiteral("a + b"));
        EXPECT_EQ(list.GetItem(result)->ID, count + 1);
        EXPECT_EQ(Host.Modified, 1);
    }
}

TEST_F(ExpressListWindowTest, ReferencesSelectTheirItem)
{
    // The name in a reference is found without regard to case, and the result is the item's list
    // index. OK without a selected row gives -2, which callers can tell from the -1 of Cancel.
    struct Case {
        const char *Text;
        const char *Selected;
        int Result;
    } cases[] = {
        {">length<", "Length", 2},
        {">missing<", "", -2},
        {"", "", -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        Host.Modified = 0;
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("Area|the area"), QStringLiteral("Length|")}));
            EXPECT_EQ(Selected(form), QString::fromUtf8(c.Selected));
            click(form, "btOK");
        });
        EXPECT_EQ(ShowExpressListForDataItem(nullptr, &Host, &List, 0, nullptr, QString::fromUtf8(c.Text)), c.Result);
        EXPECT_EQ(List.Count(), 3) << "nothing added";
        EXPECT_EQ(Host.Modified, 1) << "OK marks the project modified also without a change";
    }
}

TEST_F(ExpressListWindowTest, CommandsFollowTheSelection)
{
    // With an empty list there is nothing to select, so the commands that act on an item and the
    // expression box are disabled, while btNew and btNone stay enabled.
    TExpressionList_ empty;
    ModalScript script([&](QDialog &form) {
        EXPECT_TRUE(Rows(form).isEmpty());
        for (const char *b : {"btNew", "btNone"})
            EXPECT_TRUE(isEnabled(form, QLatin1String(b))) << b;
        for (const char *b : {"btCopy", "btRename", "btEdit", "btDelete", "meExp"})
            EXPECT_FALSE(isEnabled(form, QLatin1String(b))) << b;
        EXPECT_EQ(form.findChild<QAction *>(QStringLiteral("acNew"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        EXPECT_EQ(form.findChild<QAction *>(QStringLiteral("acEdit"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        EXPECT_EQ(form.findChild<QAction *>(QStringLiteral("acRename"))->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
        THTMLHelpHook hook(ProgramHelpFile());
        auto *viewer = dynamic_cast<TRecordingHelpViewer *>(HelpViewer());
        ASSERT_NE(viewer, nullptr);
        // The viewer may hold calls from before, so they are cleared to make the count below stand
        // for this one click.
        viewer->Calls.clear();
        click(form, "btHelp");
        ASSERT_EQ(viewer->Calls.size(), 1);
        EXPECT_EQ(viewer->Calls[0].Topic, 7100);
        click(form, "btOK");
    });
    EXPECT_EQ(ShowExpressListForDataItem(nullptr, &Host, &empty, 0, nullptr, QString()), -2);

    // The window opens with "Area" selected through the reference. The steps then edit "Length",
    // edit "Area" and clear the selection, which takes the text box through each way of leaving an
    // item.
    ModalScript second([&](QDialog &form) {
        SelectRow(form, QStringLiteral("Length"));
        EXPECT_TRUE(isEnabled(form, "btDelete"));
        EXPECT_EQ(text(form, "meExp"), QStringLiteral("LEN"));
        // Typed text reaches the item when the box is left.
        setText(form, "meExp", QStringLiteral("LEN / 2"));
        // The typed text must go to the item being left before the box is filled for the new one.
        // In the other order "LEN / 2" would be lost or end up in "Area".
        SelectRow(form, QStringLiteral("Area"));
        EXPECT_EQ(text(form, "meExp"), QStringLiteral("AREA"));
        setText(form, "meExp", QStringLiteral("AREA / 10000"));
        // Clearing the selection also leaves the item, so "AREA / 10000" has to be stored before
        // the box is emptied.
        click(form, "btNone");
        EXPECT_EQ(Selected(form), QString());
        EXPECT_EQ(text(form, "meExp"), QString());
        EXPECT_FALSE(isEnabled(form, "btEdit"));
        click(form, "btOK");
    });
    // The result follows the selection at the time of OK and not the reference passed in, so it is
    // -2 here although the edits are taken over.
    EXPECT_EQ(ShowExpressListForDataItem(nullptr, &Host, &List, 0, nullptr, QStringLiteral(">Area<")), -2);
    EXPECT_EQ(Names(List), (QStringList{QStringLiteral("Area=AREA / 10000"), QStringLiteral("=LEN * 2"),
                                        QStringLiteral("Length=LEN / 2")}));
}

TEST_F(ExpressListWindowTest, CopyDeleteAndUnnamedItemsSurvive)
{
    // A name that ends in a number shows how copies are named: the ending is dropped first and a
    // number is added only when the bare name is taken.
    List.Add(QStringLiteral("Width 2"), QStringLiteral("W"), QStringLiteral("w"));
    ModalScript script([&](QDialog &form) {
        SelectRow(form, QStringLiteral("Width 2"));
        click(form, "btCopy");
        // "Width 2" loses its number and "Width" is still free. The next copy is made from
        // "Width", where both "Width" and "Width 2" are taken, so it becomes "Width 3".
        EXPECT_EQ(Selected(form), QStringLiteral("Width"));
        click(form, "btCopy");
        EXPECT_EQ(Selected(form), QStringLiteral("Width 3"));
        SelectRow(form, QStringLiteral("Length"));
        click(form, "btDelete");
        // Deleting selects no neighbouring row, which is why the OK below ends in -2.
        EXPECT_EQ(Selected(form), QString());
        EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("Area|the area"), QStringLiteral("Width 2|w"),
                                          QStringLiteral("Width|w"), QStringLiteral("Width 3|w")}));
        click(form, "btOK");
    });
    EXPECT_EQ(ShowExpressListForDataItem(nullptr, &Host, &List, 0, nullptr, QString()), -2);
    // The unnamed item keeps its index 1 although the window had no row for it, and the copies are
    // appended in the order they were made.
    EXPECT_EQ(Names(List), (QStringList{QStringLiteral("Area=AREA"), QStringLiteral("=LEN * 2"), QStringLiteral("Width 2=W"),
                                        QStringLiteral("Width=W"), QStringLiteral("Width 3=W")}));
    EXPECT_EQ(List.IndexOfName(QStringLiteral("Length")), -1);
}

// An expression a layer draws with would be lost at the next save: its deletion is refused with a message naming
// the layers; an expression no layer uses is deleted.
TEST_F(ExpressListWindowTest, DeleteRefusesAnExpressionALayerUses)
{
    // Users is keyed by ID and the window edits a copy of the list, so the refusal works only
    // while the copy keeps the IDs of the items.
    Host.Users[List.GetItem(0)->ID] = {QStringLiteral("Parcels"), QStringLiteral("Roads")};
    ModalScript script([&](QDialog &form) {
        SelectRow(form, QStringLiteral("Area"));
        click(form, "btDelete");
        EXPECT_EQ(Selected(form), QStringLiteral("Area"));
        SelectRow(form, QStringLiteral("Length"));
        click(form, "btDelete");
        EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("Area|the area")}));
        click(form, "btOK");
    });
    EXPECT_EQ(ShowExpressListForDataItem(nullptr, &Host, &List, 0, nullptr, QString()), -2);
    EXPECT_EQ(script.beeps(), 1);
    ASSERT_EQ(script.messages().size(), 1);
    // The message takes the expression's name and then the layers, each in quotation marks and
    // separated by a comma and a blank.
    EXPECT_EQ(script.messages().at(0).Text,
              FormatMessage(EnglishText("msNoDeleteExpression"),
                            {QStringLiteral("Area"), QStringLiteral("\"Parcels\", \"Roads\"")}));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(Names(List), (QStringList{QStringLiteral("Area=AREA"), QStringLiteral("=LEN * 2")}));
}

TEST_F(ExpressListWindowTest, RenameRefusesOtherItemsNamesAndTheEmptyName)
{
    // This function drives the list window. The click on btRename returns only when the name
    // dialog, driven by the function added below, has closed, so the next line already sees the
    // new name and description.
    ModalScript script([&](QDialog &form) {
        SelectRow(form, QStringLiteral("Length"));
        click(form, "btRename");
        EXPECT_EQ(Rows(form).last(), QStringLiteral("LENGTH|long"));
        click(form, "btOK");
    });
    script.form([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), EnglishText("caExspropertiesCaption"));
        EXPECT_EQ(text(dialog, "eName"), QStringLiteral("Length"));
        // "AREA" differs from the other item's "Area" only in case and still counts as taken. The
        // dialog stays open with the focus in the name box and the whole name selected, ready to
        // be typed over.
        setText(dialog, "eName", QStringLiteral("AREA"));
        click(dialog, "btOK");
        ASSERT_TRUE(dialog.isVisible()) << "another item's name in other case";
        auto *name = findControl<QLineEdit>(dialog, "eName");
        EXPECT_EQ(dialog.focusWidget(), name);
        EXPECT_EQ(name->selectedText(), QStringLiteral("AREA"));
        setText(dialog, "eName", QString());
        click(dialog, "btOK");
        ASSERT_TRUE(dialog.isVisible()) << "the empty name, although an unnamed item exists";
        // The item being renamed is left out of the comparison, otherwise nobody could change just
        // the case of a name.
        setText(dialog, "eName", QStringLiteral("LENGTH"));
        setText(dialog, "meDescription", QStringLiteral("long"));
        click(dialog, "btOK");
        EXPECT_FALSE(dialog.isVisible()) << "its own name in other case";
    });
    const int result = ShowExpressListForDataItem(nullptr, &Host, &List, 0, nullptr, QString());
    EXPECT_EQ(result, 2);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages().at(0).Text, FormatMessage(EnglishText("msFormixEditorDuplicateName"), {QStringLiteral("AREA")}));
    EXPECT_EQ(script.messages().at(0).Icon, 16);
    EXPECT_EQ(script.messages().at(0).Title, QString());
    EXPECT_EQ(script.messages().at(1).Text, EnglishText("msFormixEditorEmptyName"));
    EXPECT_EQ(List.GetItem(2)->Name, QStringLiteral("LENGTH"));
    EXPECT_EQ(List.GetItem(2)->Description, QStringLiteral("long"));
}

// The added functions are used in the order in which the windows open: btNew brings the name
// dialog and then the expression editor, and btEdit brings the editor again.
TEST_F(ExpressListWindowTest, NewAndEditOpenTheExpressionEditor)
{
    ModalScript script([&](QDialog &form) {
        click(form, "btNew");
        EXPECT_EQ(Selected(form), QStringLiteral("Density"));
        EXPECT_EQ(text(form, "meExp"), QStringLiteral("POP / AREA"));
        // Edit, cancelled: nothing changes.
        click(form, "btEdit");
        EXPECT_EQ(text(form, "meExp"), QStringLiteral("POP / AREA"));
        click(form, "btOK");
    });
    script.form([&](QDialog &dialog) {
        EXPECT_EQ(text(dialog, "eName"), EnglishText("caExsListDefName"));
        setText(dialog, "eName", QStringLiteral("Density"));
        click(dialog, "btOK");
    });
    script.form([&](QDialog &editor) {
        EXPECT_EQ(editor.objectName(), QStringLiteral("FormixEditorF"));
        EXPECT_EQ(text(editor, "meExpression"), QString());
        // The blanks around the text are removed before it is stored, so the box and the list hold
        // "POP / AREA".
        setText(editor, "meExpression", QStringLiteral(" POP / AREA "));
        click(editor, "btOK");
    });
    script.form([&](QDialog &editor) {
        // When an existing expression is edited, the editor starts with one blank after the text.
        // The blank is not part of the stored expression.
        EXPECT_EQ(text(editor, "meExpression"), QStringLiteral("POP / AREA "));
        setText(editor, "meExpression", QStringLiteral("other"));
        click(editor, "btCancel");
    });
    EXPECT_EQ(ShowExpressListForDataItem(nullptr, &Host, &List, 0, nullptr, QString()), 3);
    EXPECT_EQ(List.GetItem(3)->Name, QStringLiteral("Density"));
    EXPECT_EQ(List.GetItem(3)->Expression, QStringLiteral("POP / AREA"));
}

TEST_F(ExpressListWindowTest, TablesAreFoundInTheDataTree)
{
    {
        ModalScript none; // no window may open
        // Has the same name as the table in the tree but is another object. It must not be found,
        // and the result is then -1, as after Cancel, without a window.
        ComPtr<IUnknown> stranger(new TNamedEntry(QStringLiteral("roads")));
        EXPECT_EQ(ShowExpressListForTable(nullptr, &Host, &List, 0, stranger, QStringLiteral(">Area<")), -1);
        EXPECT_TRUE(none.formsShown().isEmpty());
    }
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(Selected(form), QStringLiteral("Area"));
        click(form, "btOK");
    });
    EXPECT_EQ(ShowExpressListForTable(nullptr, &Host, &List, 0, Host.Table, QStringLiteral(">Area<")), 0);
}

TEST_F(ExpressListWindowTest, WindowLiesInsideTheWorkArea)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect work = screen->availableGeometry();
    QWidget main;
    // Only the upper left 100 pixels of the main form lie in the work area, so a window placed by
    // it has to be moved back to fit.
    main.setGeometry(work.right() - 100, work.bottom() - 100, 300, 300); // mostly off the screen
    Host.MainForm = &main;
    ModalScript script([&](QDialog &form) {
        EXPECT_TRUE(work.contains(form.pos())) << form.pos().x() << "," << form.pos().y();
        // QRect::right() is the last column inside the rectangle, left + width - 1. In a work area
        // 1920 wide that starts at 0 it is 1919, while a window that just fits ends at 1920, hence
        // the 1 added here and for the bottom.
        EXPECT_LE(form.pos().x() + form.width(), work.right() + 1);
        EXPECT_LE(form.pos().y() + form.height(), work.bottom() + 1);
        click(form, "btCancel");
    });
    EXPECT_EQ(ShowExpressListForModel(nullptr, &Host, &List, 0, QStringLiteral("m"), QString()), -1);
}

TEST_F(ExpressListWindowTest, EditUsesTheWindowsContext)
{
    ModalScript script([&](QDialog &form) {
        SelectRow(form, QStringLiteral("Area"));
        click(form, "btEdit");
        EXPECT_EQ(text(form, "meExp"), QStringLiteral("AREA * 2"));
        click(form, "btOK");
    });
    script.form([&](QDialog &editor) {
        // The list window was opened for a model and has to open the editor for the model as well.
        // The hidden tbGra menu shows that it did.
        EXPECT_FALSE(findControl<QMenu>(editor, "tbGra")->menuAction()->isVisible()) << "the model variant";
        EXPECT_EQ(text(editor, "meExpression"), QStringLiteral("AREA "));
        setText(editor, "meExpression", QStringLiteral("AREA * 2"));
        click(editor, "btOK");
    });
    EXPECT_EQ(ShowExpressListForModel(nullptr, &Host, &List, 3, QStringLiteral("m"), QString()), 0);
    EXPECT_EQ(List.GetItem(0)->Expression, QStringLiteral("AREA * 2"));
}
