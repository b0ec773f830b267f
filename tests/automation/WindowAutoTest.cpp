// The window automation objects over an internal window and a hint over its control.
#include "mapwindows/uWindows.h"
#include "automation/uWindowAuto.h"
#include "platform/uTypes.h"
#include "support/EventSink.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <gtest/gtest.h>

namespace {
using TSink = TEventSink;

int Resizes(const ComPtr<TSink> &Sink) { return Sink->Count(DISPID_IWindowEvents_onResize); }

quint32 Advise(IConnectionPointContainer *Object, const ComPtr<TSink> &Sink)
{
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(Object->FindConnectionPoint(TWindow::ClassFactory().EventsInterface().IID, point), S_OK);
    quint32 cookie = 0;
    EXPECT_EQ(point->Advise(Sink->Unknown(), cookie), S_OK);
    return cookie;
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};
} // namespace

TEST(WindowAutoTest, MembersAnswerOnTheFormOfTheLinkedWindow)
{
    ComPtr<TWindow> twin(new TWindow);
    qint32 value = 3;
    EXPECT_EQ(twin->get_width(value), E_UNEXPECTED) << "no window linked yet";
    EXPECT_EQ(twin->put_caption(QStringLiteral("x")), E_UNEXPECTED);

    QWidget form;
    form.resize(200, 100);
    TWindow_ window(nullptr, &form);
    twin->SetWindow(&window);
    EXPECT_EQ(twin->put_caption(QStringLiteral("Map 1")), S_OK);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Map 1"));
    EXPECT_EQ(twin->put_clientWidth(250), S_OK);
    EXPECT_EQ(twin->get_clientWidth(value), S_OK);
    EXPECT_EQ(value, 250);
    // Late-bound, by name, as a client calls it.
    QList<qint32> ids;
    ASSERT_EQ(twin->GetIDsOfNames({QStringLiteral("Caption")}, ids), S_OK);
    QList<OleVariant> args;
    OleVariant result;
    EXPECT_EQ(twin->Invoke(ids[0], DISPATCH_PROPERTYGET, args, &result), S_OK);
    EXPECT_EQ(result, OleVariant(QStringLiteral("Map 1")));

    twin->SetWindow(nullptr);
    EXPECT_EQ(twin->get_left(value), E_UNEXPECTED) << "the window was unlinked";
}

// Every sink of the window point hears the resizes of the linked window; an unadvised one no longer does, and only
// the most recently linked object of a window hears them.
TEST(WindowAutoTest, ResizeFiresOnResizeToEverySink)
{
    QWidget form;
    form.resize(200, 100);
    form.show();
    QCoreApplication::processEvents();
    TWindow_ window(nullptr, &form);
    ComPtr<TWindow> twin(new TWindow);
    twin->SetWindow(&window);
    ComPtr<TSink> first(new TSink), second(new TSink);
    const quint32 cookie = Advise(twin.get(), first);
    Advise(twin.get(), second);

    EXPECT_EQ(twin->put_width(320), S_OK);
    QCoreApplication::processEvents();
    EXPECT_GE(Resizes(first), 1);
    EXPECT_EQ(Resizes(first), Resizes(second));

    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(twin->FindConnectionPoint(TWindow::ClassFactory().EventsInterface().IID, point), S_OK);
    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    const int heardBefore = Resizes(first), secondBefore = Resizes(second);
    EXPECT_EQ(twin->put_height(150), S_OK);
    QCoreApplication::processEvents();
    EXPECT_EQ(Resizes(first), heardBefore);
    EXPECT_GT(Resizes(second), secondBefore);

    // A newer object linked to the window takes its resizes over.
    ComPtr<TWindow> newer(new TWindow);
    newer->SetWindow(&window);
    ComPtr<TSink> third(new TSink);
    Advise(newer.get(), third);
    const int oldCount = Resizes(second);
    form.resize(330, 160);
    QCoreApplication::processEvents();
    EXPECT_GE(Resizes(third), 1);
    EXPECT_EQ(Resizes(second), oldCount);
    // The older object going away leaves the newer one's hook alone.
    twin = nullptr;
    form.resize(340, 170);
    QCoreApplication::processEvents();
    EXPECT_GE(Resizes(third), 2);
    newer = nullptr;
    form.resize(350, 180); // nobody listens any more
    QCoreApplication::processEvents();
}

TEST(WindowAutoTest, HintChangesItsControlOnlyWhenTheValueDiffers)
{
    ComPtr<THint> hint(new THint);
    qint32 color = 1;
    EXPECT_EQ(hint->get_Color(color), E_UNEXPECTED) << "no control";
    EXPECT_EQ(color, 0);

    auto *label = new QLabel(QStringLiteral("tip"));
    hint->SetControl(label);
    label->resize(80, 20);
    label->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(hint->put_Color(0x00FFFF), S_OK); // yellow in the Windows colour order
    EXPECT_EQ(label->palette().color(QPalette::Window), ColorToQColor(0x00FFFF));
    QCoreApplication::processEvents();

    TPaintCounter counter;
    label->installEventFilter(&counter);
    EXPECT_EQ(hint->put_Color(0x00FFFF), S_OK);
    EXPECT_EQ(hint->put_width(80), S_OK);
    EXPECT_EQ(hint->put_left(label->x()), S_OK);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.Paints, 0) << "the same values repaint nothing";
    EXPECT_EQ(hint->put_Color(0xFF0000), S_OK);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.Paints, 0);
    EXPECT_EQ(hint->get_Color(color), S_OK);
    EXPECT_EQ(color, 0xFF0000);
    label->removeEventFilter(&counter);

    QPointer<QLabel> owned(label);
    hint = nullptr;
    EXPECT_TRUE(owned.isNull()) << "the hint frees its control";
}
