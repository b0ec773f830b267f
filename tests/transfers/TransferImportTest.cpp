// The transfer import dialogs over exchange files written in the test, and the name and description dialog.
#include "colour/uColorTransfers.h"
#include "colour/uTransfersExchange.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "outside/uXMLMirelIntf.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "transfers/fImportTrfs.h"
#include "transfers/fTrfDescr.h"
#include "transfers/uSymbolTransfers.h"
#include "transfers/uTransfersHost.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The symbol and style side of the application: the lists, the open standard library, the message pane.
class TImportApplication : public ITransfersApplication {
public:
    // The two lists are the same type and are told apart here only by the number passed in, 0 for
    // symbols and 1 for styles.
    TImportApplication()
        : Symbols(EnglishTexts(), 0), Styles(EnglishTexts(), 1)
    {
        // The servers are registered first because the next line creates the library by its
        // PROGID.
        RegisterSymbolLibraryServers();
        Library = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
        Library->open(QString(), 1);
    }
    TSymbolTransfersList Symbols, Styles;
    // Kept as a member so that a test can build symbol ranges on the very object that
    // SymbolLibsViewObjList offers as open.
    ComPtr<ISymbolLibrary> Library;
    QStringList Messages;
    // Counts the calls instead of setting a flag, so a test can tell one notification per import
    // from one per transfer.
    int Modified = 0;

    ComPtr<IMRLanguageManager> LanguageManager() override { return EnglishTexts(); }
    TSymbolTransfersList *SymbolTransfers() override { return &Symbols; }
    TSymbolTransfersList *StyleTransfers() override { return &Styles; }
    // Builds a new list on each call, but its single entry refers to the shared Library object, so
    // library identity holds across calls.
    ComPtr<ITViewObjList> SymbolLibsViewObjList() override
    {
        const ComPtr<ITViewObjList> list = CoTViewObjList::Create();
        const ComPtr<ITViewObjEntry> entry = CoTLibraryEntry::Create();
        entry->setObject(OleVariant(ComPtr<IDispatch>(Library)));
        entry->setName(QStringLiteral("0"));
        list->add(0, entry.get());
        return list;
    }
    // An empty list, not null: this application has no style library open.
    ComPtr<ITViewObjList> StyleLibsViewObjList() override { return CoTViewObjList::Create(); }
    void MarkProjectModified() override { ++Modified; }
    // Keeps the text alone; the two numbers and the last string are dropped.
    void AddMessage(quint32, qint32, const QString &Text, const QString &) override { Messages << Text; }
};

class TColorImportApplication : public IColorTransferApplication {
public:
    TColorTransfersList Transfers;
    int Modified = 0;
    TColorTransfersList *ColorTransfers() override { return &Transfers; }
    ComPtr<IMRLanguageManager> LanguageManager() override { return EnglishTexts(); }
    void PushCursor(qint32) override { }
    void PopCursor() override { }
    TColorLists_ *ColorLists() override { return nullptr; }
    qint32 CurrentActionHelpContext() override { return 0; }
    void MarkProjectModified() override { ++Modified; }
};

class TransferImport : public testing::Test {
protected:
    // Googletest builds a new fixture for each test, so each gets its own folder and equal file
    // names in two tests cannot clash. Qt replaces the XXXXXX to make the folder unique and
    // removes it with the fixture.
    QTemporaryDir Dir{TestTempFolder() + QStringLiteral("/import-XXXXXX")};
    void SetUp() override { RegisterTransferServer(); }

    // Returns the full path, ready to be passed to an import function. The QFile is closed by its
    // destructor on return, which flushes the data, so the file is complete before a dialog reads
    // it. A failed open is recorded but does not stop the test.
    QString Write(const QString &Name, const QByteArray &Data)
    {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
        return path;
    }
    // A file of colour table transfers of these names.
    QString ColorFile(const QString &Name, const QStringList &Names, qint32 Type = TRF_TABLE | TRF_DEFAULT | TRF_PROTECTED)
    {
        // The transfers differ only in name and in the description derived from it, so "B" is
        // described as "B?". The default type carries TRF_DEFAULT and TRF_PROTECTED on purpose:
        // the adoption test needs flags in the file that must not reach the list.
        QList<TExchangeTransfer> transfers;
        for (const QString &n : Names) {
            const ComPtr<ITableColorTransferByVariant> t = CoTableColorTransferByVariant::Create();
            t->setValueType(3);
            t->addEntry(OleVariant(1), 0xFF);
            transfers << TExchangeTransfer{n, n + QStringLiteral("?"), Type, 0, ComPtr<IUnknown>(t)};
        }
        QDomDocument doc;
        BuildExchangeDocument(doc, TExchangeKind::Color, transfers, nullptr);
        return Write(Name, doc.toByteArray());
    }
};

TEST_F(TransferImport, ColourTransfersAreAdoptedWithTheirKindFlagsOnly)
{
    TColorImportApplication app;
    const QString file = ColorFile(QStringLiteral("c.xml"), {QStringLiteral("A"), QStringLiteral("B")});
    // Both handlers have to be in place before the import call below, which runs the dialogs and
    // returns only when they are closed. This one serves the import dialog; triggering acRename in
    // it opens the name dialog, which the handler added with form() serves.
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishMessage("caImportColorTrfs"));
        auto *rows = findControl<QTreeWidget>(form, QStringLiteral("lvTrfs"));
        ASSERT_EQ(rows->topLevelItemCount(), 2);
        EXPECT_EQ(rows->topLevelItem(0)->text(1), EnglishMessage("caVariantTableTransfer"));
        EXPECT_EQ(rows->topLevelItem(1)->text(2), QStringLiteral("B?"));
        EXPECT_FALSE(findControl<QWidget>(form, QStringLiteral("laFile"))->property("text").toString().isEmpty());
        // Renaming a row to the other row's name is refused.
        rows->setCurrentItem(rows->topLevelItem(1));
        form.findChild<QAction *>(QStringLiteral("acRename"))->trigger();
        click(form, QStringLiteral("btOK"));
    });
    // "a" differs from the existing "A" only in case, so OK is refused with a message and the
    // dialog stays open. Cancel then closes it, row B keeps its name, and the outer OK imports A
    // and B.
    script.form([](QDialog &form) {
        setText(form, QStringLiteral("eName"), QStringLiteral("a"));
        click(form, QStringLiteral("btOK"));
        click(form, QStringLiteral("btCancel"));
    });
    ASSERT_TRUE(ImportColorTransfersByDialog(nullptr, &app, file));
    ASSERT_EQ(script.messages().size(), 1);
    // The message quotes the name as typed, "a", not the row's "A".
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msCTWDuplicatesName", {QStringLiteral("a")}));
    ASSERT_EQ(app.Transfers.Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(app.Transfers.GetItem(i)->GetFlags(), TRF_BYVARIANT | TRF_TABLE); // never Default or Protected
    // One notification covers the whole import, although two transfers were added.
    EXPECT_EQ(app.Modified, 1);
}

TEST_F(TransferImport, FilesThatGiveNothingAreReportedAndNoDialogIsShown)
{
    TColorImportApplication app;
    struct {
        const char *What;
        QString File;
        QString Message;
    } cases[] = {
        {"standard only", ColorFile(QStringLiteral("s.xml"), {QStringLiteral("S")}, TRF_STANDARD), QString()},
        {"no XML", Write(QStringLiteral("n.xml"), "nothing"), QString()},
        {"repeated name", ColorFile(QStringLiteral("r.xml"), {QStringLiteral("Same"), QStringLiteral("same")}),
         QString()},
        {"blank name", ColorFile(QStringLiteral("b.xml"), {QStringLiteral("  ")}), QString()},
        {"missing", Dir.filePath(QStringLiteral("missing.xml")), QString()},
    };
    // Filled in after the array because these texts contain the path of their own case. The cases
    // left with a null Message, "no XML" and "missing", are checked by their beginning only.
    cases[0].Message = EnglishMessage("msImportColorTrfs_NoTrfsInFile", {cases[0].File});
    // "Same" and "same" count as one name, and the message gives the second spelling, the one that
    // repeats.
    cases[2].Message = EnglishMessage("msImportColorTrfs_BadFile",
                           {cases[2].File, EnglishMessage("msImportTrfs_RepeatedName", {QStringLiteral("same")})});
    // A name of two spaces counts as blank, although spaces around other text are kept, as the
    // later tests show.
    cases[3].Message = EnglishMessage("msImportColorTrfs_BadFile", {cases[3].File, EnglishMessage("msImportTrfs_BlankName")});
    for (const auto &c : cases) {
        // A new script for each case keeps the count of one message per file. It has no form
        // handler, since no dialog is expected.
        ModalScript script;
        EXPECT_FALSE(ImportColorTransfersByDialog(nullptr, &app, c.File)) << c.What;
        ASSERT_EQ(script.messages().size(), 1) << c.What;
        // An empty reason leaves just the opening of the message with the file path, so the
        // reader's own wording of the error is not fixed by the test.
        if (!c.Message.isNull())
            EXPECT_EQ(script.messages().at(0).Text, c.Message) << c.What;
        else
            EXPECT_TRUE(script.messages().at(0).Text.startsWith(
                EnglishMessage("msImportColorTrfs_BadFile", {c.File, QString()})))
                << c.What;
        // The mask leaves other bits of Icon free to vary.
        EXPECT_EQ(script.messages().at(0).Icon & MB_ICONERROR, MB_ICONERROR);
    }
    EXPECT_EQ(app.Transfers.Count(), 0);
}

TEST_F(TransferImport, SymbolImportTakesSymbolTransfersOfOpenLibrariesOnly)
{
    TImportApplication app;
    const ComPtr<IStdSymbolTransfer> standard = CoStdSymbolTransfer::Create();
    // The range refers to the same library object that the application lists as open.
    standard->addRange(1, 0, 5, 0, OleVariant(ComPtr<IDispatch>(app.Library)));
    QDomDocument styles;
    // A well-formed style file holding the same transfer object as the symbol file below. The
    // symbol import reports it as having no transfers, not as a bad file.
    BuildExchangeDocument(styles, TExchangeKind::Style,
                          {{QStringLiteral("Texts"), QString(), TRF_STANDARD, 0, ComPtr<IUnknown>(standard)}}, nullptr);
    const QString styleFile = Write(QStringLiteral("styles.xml"), styles.toByteArray());
    {
        ModalScript script;
        EXPECT_FALSE(ImportSymbolTransfersByDialog(nullptr, &app, styleFile));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msImportSymbolTrfs_NoTrfsInFile", {styleFile}));
    }

    QDomDocument symbols;
    BuildExchangeDocument(symbols, TExchangeKind::Symbol,
                          {{QStringLiteral("Std"), QStringLiteral("d"), TRF_STANDARD | TRF_TABLE | TRF_DEFAULT, 3,
                            ComPtr<IUnknown>(standard)}},
                          nullptr);
    const QString symbolFile = Write(QStringLiteral("symbols.xml"), symbols.toByteArray());
    // Takes index 0 and the name "STD", so the file's "Std" collides and the imported item ends up
    // at index 1.
    app.Symbols.AddTransfer(QStringLiteral("STD"), QString(), false, ComPtr<ISymbolTransfer>(CoStdSymbolTransfer::Create()));
    ModalScript script([](QDialog &form) {
        auto *rows = findControl<QTreeWidget>(form, QStringLiteral("lvTrfs"));
        ASSERT_EQ(rows->topLevelItemCount(), 1);
        EXPECT_EQ(rows->topLevelItem(0)->text(1), EnglishMessage("caMirelTransfer"));
        click(form, QStringLiteral("btOK")); // "Std" collides with "STD" in any case
        // The refused OK leaves the import dialog open, so the same handler goes on to rename the
        // row and confirm again.
        rows->setCurrentItem(rows->topLevelItem(0));
        form.findChild<QAction *>(QStringLiteral("acRename"))->trigger();
        click(form, QStringLiteral("btOK"));
    });
    script.form([](QDialog &form) {
        setText(form, QStringLiteral("eName"), QStringLiteral("  Std 2"));
        click(form, QStringLiteral("btOK"));
    });
    ASSERT_TRUE(ImportSymbolTransfersByDialog(nullptr, &app, symbolFile));
    ASSERT_EQ(script.messages().size(), 1);
    // The collision is reported with the file's spelling, "Std", not the list's "STD".
    EXPECT_EQ(script.messages().at(0).Text, EnglishMessage("msImportSymbolTrfs_DuplicityNames", {QStringLiteral("Std")}));
    ASSERT_EQ(app.Symbols.Count(), 2);
    const TSymbolTransfersItem *item = app.Symbols.GetItem(1);
    // The leading spaces survive; the name is not trimmed on its way into the list.
    EXPECT_EQ(item->Name, QStringLiteral("  Std 2"));
    // From the file's flags TRF_STANDARD and TRF_TABLE are kept and TRF_DEFAULT is dropped, while
    // TRF_BYVARIANT is added.
    EXPECT_EQ(item->GetFlags(), TRF_BYVARIANT | TRF_TABLE | TRF_STANDARD);
    EXPECT_EQ(app.Modified, 1);
}

TEST_F(TransferImport, TheNameDialogChecksItsList)
{
    TColorTransfersList list;
    list.Add(QStringLiteral("Roads"), QString(), ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create()));
    list.Add(QStringLiteral("Rivers"), QString(), ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create()));
    // Both strings go in as the initial values and come back changed after OK, so the second
    // dialog starts from what the first one left.
    QString name = QStringLiteral("Rivers"), description = QStringLiteral("d");
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishMessage("caTNDCaptionTrf"));
        click(form, QStringLiteral("btOK")); // its own name is no duplicate... of another item only
    });
    // Index 1 is "Rivers" itself, which the duplicate check must skip, or confirming an unchanged
    // name would be refused.
    EXPECT_TRUE(EditColorTransferDescrByDialog(nullptr, &list, 1, 3036, EnglishTexts(), description, name));
    EXPECT_TRUE(script.messages().isEmpty());

    // The earlier script is still in scope, yet the next dialog and its messages belong to this
    // newer one. One handler makes three attempts because a refused OK keeps the dialog open:
    // empty is refused, "ROADS" matches "Roads" regardless of case, and "  Lakes " is accepted.
    ModalScript refused([](QDialog &form) {
        setText(form, QStringLiteral("eName"), QString());
        click(form, QStringLiteral("btOK"));
        setText(form, QStringLiteral("eName"), QStringLiteral("ROADS"));
        click(form, QStringLiteral("btOK"));
        setText(form, QStringLiteral("eName"), QStringLiteral("  Lakes "));
        setText(form, QStringLiteral("eDescr"), QStringLiteral("water"));
        click(form, QStringLiteral("btOK"));
    });
    // With -1 no list item is exempt from the duplicate check, as for a new transfer.
    EXPECT_TRUE(EditColorTransferDescrByDialog(nullptr, &list, -1, 3036, EnglishTexts(), description, name));
    EXPECT_EQ(name, QStringLiteral("  Lakes "));
    EXPECT_EQ(description, QStringLiteral("water"));
    ASSERT_EQ(refused.messages().size(), 2);
    EXPECT_EQ(refused.messages().at(0).Text, EnglishMessage("msCTWNoName"));
    EXPECT_EQ(refused.messages().at(1).Text, EnglishMessage("msCTWDuplicatesName", {QStringLiteral("ROADS")}));
    // One beep for each refused OK.
    EXPECT_EQ(refused.beeps(), 2);

    ModalScript cancelled([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
    QString kept = QStringLiteral("x");
    // The library variant is called here with neither a list nor a language manager. Cancel makes
    // it return false and leaves the caller's name as it was.
    EXPECT_FALSE(EditLibraryDescrByDialog(nullptr, nullptr, -1, 0, nullptr, description, kept));
    EXPECT_EQ(kept, QStringLiteral("x"));
}

} // namespace
