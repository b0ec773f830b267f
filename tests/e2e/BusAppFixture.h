// A started application with its bus bridge, for the tests that call it over the bus, and an options object that
// echoes values and shows a modal form.
#pragma once

#include "../automation/BusTestSupport.h"

#include "../app/FeatureSource.h"
#include "../app/StartedAppTest.h"

#include "app/uApplicationObjects.h"
#include "automation/uAutoServer.h"
#include "automation/uOptionsAuto.h"
#include "mapwindows/uMapWindow.h"
#include "support/DataFixtures.h"

#include <QDialog>

// Options whose variant property keeps what it is given (to send every kind of value through the bus and back),
// whose cursor setter shows a modal form, and which tells when it ends.
class TEchoOptions : public TMR32EditOptions {
public:
    OleVariant Stored;
    bool *Ended = nullptr;

    HRESULT get_editOptions(OleVariant &Value) override
    {
        Value = Stored;
        return S_OK;
    }
    HRESULT put_editOptions(const OleVariant &Value) override
    {
        Stored = Value;
        return S_OK;
    }
    HRESULT put_editCursor(const QString &Value) override
    {
        return Guard([&] {
            if (Value == QLatin1String("raise"))
                throw EOleError(QStringLiteral("The cursor file is damaged"), E_FAIL);
            QDialog form;
            form.setObjectName(QStringLiteral("TEchoF"));
            ShowModal(&form);
        });
    }

protected:
    ~TEchoOptions() override
    {
        if (Ended)
            *Ended = true;
    }
};

class BusAppTest : public StartedAppTest {
protected:
    TBusBridge *Bridge = nullptr;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        SKIP_WITHOUT_BUS();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        StartAutomationBridge(ComPtr<IUnknown>(static_cast<IDispatch *>(Automation.get())),
                              [this](const QString &Path) { return App->GetObjectByName(Path); });
        Bridge = AutomationBridge();
        ASSERT_TRUE(Bridge);
        ASSERT_TRUE(Bridge->OwnsWellKnownName()) << "another program owns " << qPrintable(MIREL_BUS_NAME);
    }

    void TearDown() override
    {
        StopAutomationBridge();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StartedAppTest::TearDown();
    }

    // An echo object on the bus, held by the bridge for Holder.
    QString Echo(ComPtr<TEchoOptions> &Object, const QString &Holder = QStringLiteral(":test"))
    {
        Object = ComPtr<TEchoOptions>(new TEchoOptions);
        return Bridge->PathOf(ComPtr<IUnknown>(static_cast<IDispatch *>(Object.get())), Holder);
    }
};

// The same, with the application as the process-wide object the shell, the atlas and the connectors work on, and
// the classes clients create announced as the program announces them at its start.
class BusClientsAppTest : public BusAppTest {
protected:
    void SetUp() override
    {
        BusAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AppObject = App.get();
        CreateClassFactories();
    }
    void TearDown() override
    {
        AppObject = nullptr;
        BusAppTest::TearDown();
    }
};

// The same, with shapefiles of areas, lines and points shown in the active map window, fitted to them.
class BusMapAppTest : public BusClientsAppTest {
protected:
    void SetUp() override
    {
        BusClientsAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TTestDataBuilder builder(Dir.path());
        const QString folder = builder.ShapeFolder();
        ASSERT_NE(AddFeatureSource(*App, PROVIDER_SHP, folder, QStringLiteral("shapes")), nullptr);
        ASSERT_EQ(App->OpenAndShowOpenGISMDB(folder), 0);
        ASSERT_NE(App->ActiveMapWindow(), nullptr);
        App->ActiveMapWindow()->FitAll();
    }
};

inline QString ErrorOf(const QDBusMessage &Reply)
{
    return Reply.type() == QDBusMessage::ErrorMessage ? Reply.errorName() : QStringLiteral("(no error)");
}
