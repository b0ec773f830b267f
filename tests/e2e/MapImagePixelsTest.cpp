// The map images for other programs are the window's own picture: the atlas's bitmap in the client's block and the
// carto connector's BMP file carry the window's background and every layer it shows, pixel for pixel, for an empty
// window of a red background and for the sample project's window.
#include "../app/StartedAppTest.h"

#include "app/fMain.h"
#include "app/uApplicationObjects.h"
#include "automation/uMRCartoConnector.h"
#include "automation/uMirelAtlas.h"
#include "mapwindows/fMapWindow.h"
#include "mapwindows/uMapWindow.h"
#include "mapwindows/uMapWindows.h"
#include "outsidedraw/uMirOcxCtr.h"
#include "platform/uSharedImages.h"
#include "platform/uSharedMemory.h"
#include "project/uViewPorts.h"
#include "sample/ProjectFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtEndian>
#include <memory>

namespace {

class MapImagePixelsTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        App->Options->Common()->SetMapWindowCloseQuery(false);
        AppObject = App.get();
    }
    void TearDown() override
    {
        AppObject = nullptr;
        StartedAppTest::TearDown();
    }

    TMirOcxCtr *Control(TMapWindow_ *W) const { return W && W->GetForm() ? W->GetForm()->MapControl : nullptr; }

    // Makes the window the active one, as a click on it does.
    void Activate(TMapWindow_ *W)
    {
        for (QMdiSubWindow *sub : App->MainForm()->MDIClient->subWindowList())
            if (sub->widget() == W->GetForm())
                App->MainForm()->MDIClient->setActiveSubWindow(sub);
        QCoreApplication::processEvents();
    }

    // The window's own picture of its client, redrawn (after a drawing it runs, one the control started on its
    // own too).
    QImage WindowPicture(TMapWindow_ *W)
    {
        TMirOcxCtr *c = Control(W);
        const auto wait = [&] {
            QElapsedTimer t;
            t.start();
            do
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while ((c->Drawing() || W->Drawing) && t.elapsed() < 60000);
        };
        wait();
        W->Refresh();
        wait();
        // The map the user sees: the scroll bars' strips at the right and the bottom are not part of the window's
        // extent, which the other pictures are drawn for.
        return c->ClientImage().copy(W->ControlClientRect()).convertToFormat(QImage::Format_RGB32);
    }

    // The atlas's picture of the active window at its scale, centred where the window is, into a block of the
    // client of the window's size.
    QImage AtlasPicture(TMapWindow_ *W, const QSize &Size)
    {
        const std::unique_ptr<TViewPort_> view(W->GetCurrentViewPort());
        TSharedMemory block;
        const qint32 bytes = Size.width() * Size.height() * 4;
        EXPECT_TRUE(block.CreateOrOpen(ATLAS_BLOCK_NAME, 44 + bytes));
        EXPECT_TRUE(block.WriteBytes(0, TAtlasHeader::Make(Size.width(), -Size.height(), 32)));
        EXPECT_TRUE(block.WriteBytes(44, QByteArray(bytes, '\x5A'))); // the client's bytes, to be covered
        ComPtr<TMirelAtlas> atlas(new TMirelAtlas);
        HRESULT ret = 1;
        EXPECT_EQ(atlas->drawActiveMWToDIBits(0, view->VMin + view->VSize / 2, view->HMin + view->HSize / 2, 0, 0, 0,
                                              Size.width(), Size.height(), ret),
                  S_OK);
        EXPECT_EQ(ret, 0);
        return QImage(reinterpret_cast<const uchar *>(block.constData()) + 44, Size.width(), Size.height(),
                      Size.width() * 4, QImage::Format_RGB32)
            .copy();
    }

    // The carto connector's picture of the window's extent at its size.
    QImage CartoPicture(TMapWindow_ *W, const QSize &Size)
    {
        const std::unique_ptr<TViewPort_> view(W->GetCurrentViewPort());
        ComPtr<TMRCartoConnector> connector(new TMRCartoConnector);
        quint32 size = 0;
        HRESULT ret = 1;
        EXPECT_EQ(connector->drawMapWindowContent(0, W->ID, view->HMin, view->VMin, view->HSize, view->VSize, 0,
                                                  Size.width(), Size.height(), 96, size, ret),
                  S_OK);
        EXPECT_EQ(ret, 0);
        TSharedMemory block;
        if (!block.Open(CARTO_BLOCK_NAME))
            return {};
        const quint32 n = qFromLittleEndian<quint32>(block.constData());
        return QImage::fromData(block.ReadBytes(4, qint32(n)), "BMP").convertToFormat(QImage::Format_RGB32);
    }

    static qint64 Different(const QImage &A, const QImage &B)
    {
        if (A.size() != B.size())
            return -1;
        qint64 n = 0;
        for (int y = 0; y < A.height(); ++y)
            for (int x = 0; x < A.width(); ++x)
                n += (A.pixel(x, y) & 0xFFFFFF) != (B.pixel(x, y) & 0xFFFFFF);
        return n;
    }
};

} // namespace

TEST_F(MapImagePixelsTest, AnEmptyWindowsImagesCarryItsBackground)
{
    TMapWindow_ *window = App->MapWindows->Add(0);
    QCoreApplication::processEvents();
    ASSERT_NE(window, nullptr);
    window->SetBcgColor(0x0000FF); // red
    Activate(window);
    ASSERT_EQ(App->ActiveMapWindow(), window);
    const QImage own = WindowPicture(window);
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(own.pixel(own.width() / 2, own.height() / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Different(AtlasPicture(window, own.size()), own), 0);
    EXPECT_EQ(Different(CartoPicture(window, own.size()), own), 0);
}

TEST_F(MapImagePixelsTest, TheSampleProjectsImagesAreItsWindowsPicture)
{
    TProjectFixture fixture(Dir.filePath(QStringLiteral("project")));
    fixture.Build();
    ASSERT_TRUE(OpenAsProgram(fixture.ProjectFile()));
    TMapWindow_ *window = App->MapWindows->FindByID(TProjectFixture::FirstWindowID);
    ASSERT_NE(window, nullptr);
    Activate(window);
    ASSERT_EQ(App->ActiveMapWindow(), window);
    window->FitAll();
    const QImage own = WindowPicture(window);
    // The raster, the areas, the roads and the labels are drawn, and the raster's transparent half shows the
    // background.
    QSet<QRgb> colours;
    for (int y = 0; y < own.height(); y += 2)
        for (int x = 0; x < own.width(); x += 2)
            colours.insert(own.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(colours.size(), 4);
    EXPECT_EQ(Different(AtlasPicture(window, own.size()), own), 0);
    EXPECT_EQ(Different(CartoPicture(window, own.size()), own), 0);
}
