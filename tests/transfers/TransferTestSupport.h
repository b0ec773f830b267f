// Test doubles shared by the tests of the transfers folder.
#pragma once

#include "outside/uComFactory.h"
#include "outside/uMRTransferIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uOleVariant.h"
#include "transfers/uSymbolLibs.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QList>
#include <QMenu>
#include <QTest>
#include <QRect>
#include <QStringList>
#include <gtest/gtest.h>

// A painter that records what it is told ("name value") and paints nothing; paint fails (E_FAIL) for the values
// in FailFor. resolvedNumber answers the value as a number, as a standard transfer of delta 0 resolves it.
class TRecordingPainter : public TComObject, public ISymbolPaint {
public:
    QStringList Calls;
    QList<QRect> Painted;
    QStringList SampleTexts;
    QList<qint32> FailFor;
    bool FailAll = false;
    OleVariant Value;

    qint32 geometryKind() override { return 0; }
    HRESULT setGeometryKind(qint32 kind) override { return Record(QStringLiteral("geometryKind %1").arg(kind)); }
    TColor color() override { return 0; }
    void setColor(TColor color) override { Record(QStringLiteral("color %1").arg(color)); }
    TColor backColor() override { return 0; }
    void setBackColor(TColor color) override { Record(QStringLiteral("backColor %1").arg(color)); }
    bool colorFromSymbol() override { return false; }
    void setColorFromSymbol(bool value) override { Record(QStringLiteral("colorFromSymbol %1").arg(value)); }
    OleVariant library() override { return {}; }
    HRESULT setLibrary(const OleVariant &) override { return Record(QStringLiteral("library")); }
    qint32 symbolNumber() override { return 0; }
    void setSymbolNumber(qint32 number) override { Record(QStringLiteral("symbolNumber %1").arg(number)); }
    OleVariant transfer() override { return {}; }
    HRESULT setTransfer(const OleVariant &transfer) override
    {
        return Record(transfer.IsInterface() ? QStringLiteral("transfer") : QStringLiteral("transfer none"));
    }
    OleVariant value() override { return Value; }
    void setValue(const OleVariant &value) override
    {
        Value = value;
        Record(QStringLiteral("value ") + VarToStr(value));
    }
    qint32 sampleForm() override { return 0; }
    void setSampleForm(qint32 value) override { Record(QStringLiteral("sampleForm %1").arg(value)); }
    qint32 pointMode() override { return 0; }
    void setPointMode(qint32 value) override { Record(QStringLiteral("pointMode %1").arg(value)); }
    qint32 paintMode() override { return 0; }
    void setPaintMode(qint32 value) override { Record(QStringLiteral("paintMode %1").arg(value)); }
    qint32 painterOption() override { return 0; }
    void setPainterOption(qint32 value) override { Record(QStringLiteral("painterOption %1").arg(value)); }
    qint32 styleOption() override { return 0; }
    void setStyleOption(qint32 value) override { Record(QStringLiteral("styleOption %1").arg(value)); }
    qint32 relTextScale() override { return 0; }
    void setRelTextScale(qint32 value) override { Record(QStringLiteral("relTextScale %1").arg(value)); }
    qint32 textScale() override { return 0; }
    void setTextScale(qint32 value) override { Record(QStringLiteral("textScale %1").arg(value)); }
    double sizeFactor() override { return 1.0; }
    void setSizeFactor(double value) override { Record(QStringLiteral("sizeFactor %1").arg(value)); }
    QString sampleText() override { return SampleTexts.value(SampleTexts.size() - 1); }
    void setSampleText(const QString &text) override { SampleTexts << text; }
    HRESULT paint(QPainter &, const QRect &r) override
    {
        Painted << r;
        return FailAll || (!Value.IsEmpty() && FailFor.contains(Value.AsInteger())) ? E_FAIL : S_OK;
    }
    qint32 resolvedNumber() override { return Value.AsInteger(); }

    // The calls after the first one named Name.
    QStringList CallsFrom(const QString &Name) const
    {
        for (int i = 0; i < Calls.size(); ++i)
            if (Calls.at(i).startsWith(Name))
                return Calls.mid(i);
        return {};
    }

private:
    HRESULT Record(const QString &call)
    {
        Calls << call;
        return S_OK;
    }
};


// A text-style library file of the named styles numbered 1, 2, ... written to Path and opened.
inline ComPtr<ISymbolLibrary> MakeStyleLibrary(const QString &Path, const QStringList &Names)
{
    QByteArray xml = "<TextStyles>";
    for (int n = 0; n < Names.size(); ++n)
        xml += QStringLiteral("<Style Number=\"%1\" Name=\"%2\" Font=\"Serif\" Height=\"3\"/>")
                   .arg(n + 1)
                   .arg(Names.at(n))
                   .toUtf8();
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml + "</TextStyles>");
    f.close();
    ComPtr<ISymbolLibrary> lib = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    EXPECT_EQ(lib->open(Path, 0), S_OK);
    return lib;
}

// A standard transfer over every style of the library (delta 0).
inline ComPtr<ISymbolTransfer> StyleLibraryTransfer(const ComPtr<ISymbolLibrary> &Library)
{
    ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    qint32 first = 0, last = -1;
    EXPECT_TRUE(GetStyleLibraryRange(ComPtr<IUnknown>(Library), first, last));
    if (first <= last) {
        EXPECT_EQ(transfer->addRange(1, first, last, 0, LibraryVariant(Library.get())), S_OK);
    }
    return ComPtr<ISymbolTransfer>(transfer);
}

// A text-style library entry of the named styles (none: an entry without a library) with its 75 x 250 draw, made
// in Folder; its index.
inline int AddStyleLibraryEntry(TStyleLibsList &Styles, const QString &Folder, const QString &Name,
                                const QStringList &Names)
{
    ComPtr<ISymbolLibrary> lib;
    ComPtr<ISymbolTransfer> transfer;
    if (!Names.isEmpty()) {
        lib = MakeStyleLibrary(Folder + QLatin1Char('/') + Name + QStringLiteral(".tts"), Names);
        transfer = StyleLibraryTransfer(lib);
    } else {
        transfer = ComPtr<ISymbolTransfer>(CoStdSymbolTransfer::Create());
    }
    const int index = Styles.AddLibrary(Name, QString(), ComPtr<IDispatch>(lib));
    auto draw = std::make_unique<TSymbolTransferDraw>(nullptr, transfer, 75, 250);
    draw->GeometryKind = 1;
    draw->BuildStyles(-1, -1);
    Styles.GetItem(index)->Draw = std::move(draw);
    return index;
}

// The keys a window's menu shows that, pressed in the window (over Focus), do not run their command exactly once:
// "key name" for each. Every command of the menu is enabled and its handlers are replaced by a counter, so the
// window is no use afterwards.
inline QStringList MenuKeysThatMissTheirCommand(QWidget &Window, QMenu &Menu, QWidget *Focus)
{
    Window.show();
    QApplication::setActiveWindow(&Window);
    QCoreApplication::processEvents();
    if (Focus)
        Focus->setFocus();
    QStringList missed;
    for (QAction *shown : Menu.actions()) {
        if (shown->shortcut().isEmpty())
            continue;
        QAction *own = Window.findChild<QAction *>(shown->objectName(), Qt::FindDirectChildrenOnly);
        if (!own) {
            missed << shown->shortcut().toString() + QStringLiteral(" (no command) ") + shown->objectName();
            continue;
        }
        own->setEnabled(true);
        QObject::disconnect(own, &QAction::triggered, nullptr, nullptr);
        int runs = 0;
        QObject::connect(own, &QAction::triggered, own, [&runs] { ++runs; });
        QTest::keySequence(Focus ? Focus : &Window, shown->shortcut());
        QCoreApplication::processEvents();
        if (runs != 1)
            missed << shown->shortcut().toString() + QLatin1Char(' ') + shown->objectName();
    }
    return missed;
}
