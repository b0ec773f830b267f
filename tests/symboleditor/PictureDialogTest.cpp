/*
 * Checks the picture dialog that loads, shows, exports and clears the image of a point cell, a
 * shape element or a texture, and the arithmetic that places an image in its preview. A typical
 * test fills an object, hands a ModalScript the file names to answer with, and calls one of the
 * Edit functions. The script's callback clicks through the dialog while that call is still
 * running, so the script and its files must be ready beforehand. The returned bool and the object
 * are compared afterwards, because changes reach the object when the dialog closes with OK.
 */
#include "DialogTestSupport.h"

#include "support/ModalScript.h"
#include "support/TestEnvironment.h"
#include "support/TestUi.h"
#include "symboleditor/dialogs/fImage.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymObjects8Symbols.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Encodes a plain red image. Equal sizes give equal bytes within a run, so tests call it again to
// get the expected value instead of keeping a copy.
QByteArray PngBytes(int W, int H)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The QFile closes when the function returns, which flushes the data before a dialog opens the
// path.
QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Bytes)
{
    const QString path = Dir.filePath(Name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(Bytes);
    return path;
}

} // namespace

TEST(PictureDialog, PicturesAreCentredAtTheirSizeOrScaledToFit)
{
    // The scale is the smaller of the two side ratios and does not go above 1. For 640x480 it is
    // 352/640 = 0.55, giving 352x264, and the top is (355 - 264) / 2 = 45 after rounding down. A
    // side may shrink to 0, as for 1x100000, while an image without a positive size gives a null
    // rectangle.
    const struct {
        int W, H;
        QRect Expected;
    } cases[] = {
        {640, 480, QRect(0, 45, 352, 264)},
        {100, 50, QRect(126, 152, 100, 50)},
        {352, 355, QRect(0, 0, 352, 355)},
        {480, 640, QRect(43, 0, 266, 355)},
        {1, 100000, QRect(176, 0, 0, 355)},
        {0, 0, QRect()},
        {-5, 10, QRect()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PicturePlacement(c.W, c.H, 352, 355), c.Expected) << c.W << "x" << c.H;
}

TEST(PictureDialog, LoadedPictureGoesBackOnOkOnly)
{
    QTemporaryDir dir;
    const QString png = WriteFile(dir, QStringLiteral("p.png"), PngBytes(640, 480));
    for (bool ok : {false, true}) {
        TPointCell_ cell(nullptr);
        // A size unlike the picture's 640x480 shows at the end that loading through the dialog
        // does not resize the cell.
        cell.SizeX = 7;
        ModalScript script([ok](QDialog &form) {
            EXPECT_TRUE(text(form, "laSize").isEmpty());
            click(form, "acOpenImg");
            EXPECT_EQ(text(form, "laSize"), QStringLiteral("640x480"));
            const QImage shown = static_cast<TImageF &>(form).imPrew->Grab();
            EXPECT_EQ(QColor(shown.pixel(10, 50)), QColor(Qt::red)); // inside (0, 45, 352, 264)
            // Row 40 lies above the picture's top edge at 45, so red here would mean that the
            // picture is not centred.
            EXPECT_NE(QColor(shown.pixel(10, 40)), QColor(Qt::red));
            click(form, ok ? "btOK" : "btCancel");
        });
        script.file(png);
        EXPECT_EQ(EditPointPicture(nullptr, EnglishTexts(), &cell), ok);
        EXPECT_EQ(cell.Data->Length() > 0, ok);
        // The kind travels with the bytes: 5 comes from the loaded PNG, and after Cancel the new
        // cell still has its 0.
        EXPECT_EQ(cell.Kind, ok ? 5 : 0);
        EXPECT_FLOAT_EQ(cell.SizeX, 7);
        ASSERT_EQ(script.fileDialogs().size(), 1);
        EXPECT_TRUE(script.fileDialogs().at(0).FileMustExist);
        EXPECT_EQ(script.fileDialogs().at(0).Filter, EnglishTexts()->getText(QStringLiteral("caSLPoEditFileExt")));
    }
}

TEST(PictureDialog, AFileThatCannotBeReadLeavesThePictureAndItsKind)
{
    QTemporaryDir dir;
    TShapePictureElement_ e(nullptr);
    e.Data->SetBytes(PngBytes(100, 50));
    e.ImageKind = 5;
    // The two clicks take the two queued files in order. After both failures the dialog must still
    // hold the picture it started with, and OK hands that one back.
    ModalScript script([](QDialog &form) {
        click(form, "acOpenImg"); // a folder
        click(form, "acOpenImg"); // a file that is gone
        EXPECT_EQ(text(form, "laSize"), QStringLiteral("100x50"));
        click(form, "btOK");
    });
    script.file(dir.path() + QStringLiteral("/"));
    script.file(dir.filePath(QStringLiteral("gone.bmp")));
    EXPECT_TRUE(EditShapePicture(nullptr, EnglishTexts(), &e));
    EXPECT_EQ(e.Data->Bytes(), PngBytes(100, 50));
    EXPECT_EQ(e.ImageKind, 5);
}

TEST(PictureDialog, SavedNamesGetTheKindsExtensionOnlyWhenTheyHaveNone)
{
    QTemporaryDir dir;
    const QByteArray bytes = PngBytes(10, 10);
    TTextureElement_ texture;
    texture.SetBytes(bytes);
    texture.Kind = 5;
    texture.Angle = 30;
    // Each export click takes one queued name. The extension comes from the texture's kind, so
    // "plain" is written as plain.png, whereas "other.dat" already has an extension and keeps it.
    ModalScript script([](QDialog &form) {
        click(form, "acExportImg");
        click(form, "acExportImg");
        click(form, "btOK");
    });
    script.file(dir.filePath(QStringLiteral("plain")));
    script.file(dir.filePath(QStringLiteral("other.dat")));
    EXPECT_TRUE(EditTextureImage(nullptr, EnglishTexts(), &texture));
    EXPECT_EQ(FileContents(dir.filePath(QStringLiteral("plain.png"))), bytes);
    EXPECT_EQ(FileContents(dir.filePath(QStringLiteral("other.dat"))), bytes);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("plain"))));
    EXPECT_EQ(script.fileDialogs().at(0).Filter, QStringLiteral("*.png|*.png"));
    EXPECT_TRUE(script.fileDialogs().at(0).OverwritePrompt);
    // The dialog edits the image alone, so the texture's other values must survive OK.
    EXPECT_FLOAT_EQ(texture.Angle, 30);
}

// A file that holds no picture of the kind its name gives (a text file, whatever its extension) is refused with a
// message naming it; the picture and its kind stay.
TEST(PictureDialog, AFileThatIsNoPictureIsRefusedWithAMessage)
{
    QTemporaryDir dir;
    // The same text is tried under a name that is no image type, a bitmap name and two metafile
    // names, so the contents have to be checked and not just the extension.
    const QStringList names = {QStringLiteral("notes.txt"), QStringLiteral("notes.png"), QStringLiteral("notes.emf"),
                               QStringLiteral("notes.wmf")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString file = WriteFile(dir, name, QByteArray("A text file, not a picture.\n"));
        TPointCell_ cell(nullptr);
        cell.Data->SetBytes(PngBytes(100, 50));
        cell.Kind = 5;
        ModalScript script([](QDialog &form) {
            click(form, "acOpenImg");
            // The refusal happens inside the dialog, which stays open with the old picture, so OK
            // still returns true.
            EXPECT_EQ(text(form, "laSize"), QStringLiteral("100x50"));
            click(form, "btOK");
        });
        script.file(file);
        EXPECT_TRUE(EditPointPicture(nullptr, EnglishTexts(), &cell));
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().at(0).Text.contains(file)) << script.messages().at(0).Text.toStdString();
        EXPECT_EQ(cell.Data->Bytes(), PngBytes(100, 50));
        EXPECT_EQ(cell.Kind, 5);
    }
}

TEST(PictureDialog, PicturesWithoutADecoderShowNothingButCanBeSavedAndCleared)
{
    QTemporaryDir dir;
    // None of these can be drawn, yet each exports its bytes unchanged. A kind the program does
    // not know gets the extension ".~~~".
    const struct {
        const char *Name;
        qint32 Kind;
        QByteArray Bytes;
        const char *Ext;
    } cases[] = {
        {"vxs", 7, QByteArray("VXS data"), ".vxs"},
        {"wmf", 1, QByteArray("\xD7\xCD\xC6\x9A garbage", 12), ".wmf"},
        {"bad png", 5, QByteArray("not a png"), ".png"},
        {"unknown kind", 42, QByteArray("x"), ".~~~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPointCell_ cell(nullptr);
        cell.Data->SetBytes(c.Bytes);
        cell.Kind = c.Kind;
        const QString target = dir.filePath(QString::fromLatin1(c.Name).remove(QLatin1Char(' ')));
        ModalScript script([](QDialog &form) {
            auto &f = static_cast<TImageF &>(form);
            EXPECT_TRUE(text(form, "laSize").isEmpty());
            const QImage shown = f.imPrew->Grab();
            // (176, 177) is the middle of the 352x355 preview, where any centred picture would
            // cover the background seen at (1, 1).
            EXPECT_EQ(shown.pixel(176, 177), shown.pixel(1, 1)); // only the window colour
            // Export has to come before clear, which drops the bytes that are to be saved.
            click(form, "acExportImg");
            click(form, "acClearImg");
            f.imPrew->Grab(); // the "no picture" text
            click(form, "btOK");
        });
        script.file(target);
        EXPECT_TRUE(EditPointPicture(nullptr, EnglishTexts(), &cell));
        EXPECT_EQ(FileContents(target + QString::fromLatin1(c.Ext)), c.Bytes);
        EXPECT_EQ(cell.Data->Length(), 0u);
        // Clearing empties the bytes but leaves the kind as it was.
        EXPECT_EQ(cell.Kind, c.Kind);
    }
}

TEST(PictureDialog, NoObjectNoDialog)
{
    ModalScript script;
    EXPECT_FALSE(EditPointPicture(nullptr, EnglishTexts(), nullptr));
    EXPECT_TRUE(script.formsShown().isEmpty());
}
