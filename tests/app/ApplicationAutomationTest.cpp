// The application's automation object over a started application: the window members on the main form and the
// resize events of the main form.
#include "StartedAppTest.h"

#include "support/EventSink.h"

#include <QCoreApplication>

namespace {
// Reads the sink's running count of resize events, so a test has to compare it with an earlier
// count to see what one step added.
int Resizes(const ComPtr<TEventSink> &Sink) { return Sink->Count(DISPID_IWindowEvents_onResize); }

class ApplicationAutomationTest : public StartedAppTest {
protected:
    void SetUp() override
    {
        // The application starts first because the form does not exist before. Showing it and
        // running the queued events here lets the resizes of the start pass before a test connects
        // its sinks.
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        Main->show();
        QCoreApplication::processEvents();
    }
};
} // namespace

TEST_F(ApplicationAutomationTest, WidthFiresOnResizeToEverySink)
{
    // Both sinks are connected to the same connection point, and each gets its own cookie, which
    // is what ends one connection without touching the other.
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(Automation->FindConnectionPoint(TWindow::ClassFactory().EventsInterface().IID, point), S_OK);
    ComPtr<TEventSink> first(new TEventSink), second(new TEventSink);
    quint32 cookie1 = 0, cookie2 = 0;
    ASSERT_EQ(point->Advise(first->Unknown(), cookie1), S_OK);
    ASSERT_EQ(point->Advise(second->Unknown(), cookie2), S_OK);

    qint32 width = 0;
    ASSERT_EQ(Automation->get_width(width), S_OK);
    EXPECT_EQ(width, Main->frameGeometry().width()) << "answered on the main form";
    ASSERT_EQ(Automation->put_width(width + 40), S_OK);
    QCoreApplication::processEvents();
    // One change of width may reach the form as more than one resize, so the test asks for at
    // least one and for equal counts in both sinks.
    EXPECT_GE(Resizes(first), 1);
    EXPECT_EQ(Resizes(second), Resizes(first));

    ASSERT_EQ(point->Unadvise(cookie1), S_OK);
    // The counts are taken again after the first sink has left. The next change must leave the
    // first number as it is and raise the second.
    const int heard = Resizes(first), secondHeard = Resizes(second);
    ASSERT_EQ(Automation->put_width(width + 80), S_OK);
    QCoreApplication::processEvents();
    EXPECT_EQ(Resizes(first), heard);
    EXPECT_GT(Resizes(second), secondHeard) << "the second sink still hears";

    QString caption;
    ASSERT_EQ(Automation->put_caption(QStringLiteral("Survey")), S_OK);
    ASSERT_EQ(Automation->get_caption(caption), S_OK);
    EXPECT_EQ(caption, QStringLiteral("Survey"));
}

// The twin outlives the application object: once unlinked it answers E_UNEXPECTED.
TEST_F(ApplicationAutomationTest, UnlinkedObjectAnswersUnexpected)
{
    Automation->SetApplication(nullptr);
    // Starts at 9 so that the 0 expected below proves that the failing getter wrote its result and
    // did not leave the variable alone.
    qint32 value = 9;
    EXPECT_EQ(Automation->get_canClose(value), E_UNEXPECTED);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Automation->get_left(value), E_UNEXPECTED);
    HRESULT ret = 0;
    EXPECT_EQ(Automation->registerUserClient(OleVariant::FromI4(5), ret), E_UNEXPECTED);
    // Linking the application again brings the same object back to work: canClose then answers
    // S_OK with 1.
    Automation->SetApplication(App.get());
    EXPECT_EQ(Automation->get_canClose(value), S_OK);
    EXPECT_EQ(value, 1);
}
