// The table selection file: any bytes as a selection file imported into the table selection of a database being
// opened (a native block with a point, a line, an area and a text table). A file that does not parse is reported and
// leaves the ticks as they were; what a file that parses ticked is exported and imports again to the same ticks.
#include "datatree/fSelTab.h"
#include "fuzz/uFuzzTarget.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMirelBlock.h"

#include <QTreeWidget>

namespace tableselection_fuzz {

TSelTabF *Form = nullptr;
ComPtr<ITSimpleFeatureEntry> Entry;

QList<bool> Ticks()
{
    QList<bool> ticks;
    for (int i = 0; i < Form->lvTables->topLevelItemCount(); ++i)
        ticks << (Form->lvTables->topLevelItem(i)->checkState(0) == Qt::Checked);
    return ticks;
}

// A pattern of ticks the input chooses, so that a refused file has something to leave alone.
void SetTicks(quint8 Pattern)
{
    for (int i = 0; i < Form->lvTables->topLevelItemCount(); ++i)
        Form->lvTables->topLevelItem(i)->setCheckState(0, Pattern >> i & 1 ? Qt::Checked : Qt::Unchecked);
}

void Setup()
{
    const QString block = FuzzFolder() + QStringLiteral("/selection.blk");
    CreateMirelBlock(block, TBlockInfo{1001, QStringLiteral("Selection")});
    for (const auto &[code, number] : {std::pair{'B', 1}, std::pair{'L', 12}, std::pair{'P', 3}, std::pair{'T', 4}})
        CreateBlockTable(block, QLatin1Char(code), number, {{QStringLiteral("NAME"), DBTYPE_STR, 20}});
    Entry = CoTSimpleFeatureEntry::Create();
    Entry->setProvider(PROVIDER_MIREL);
    Entry->setItemPath(block);
    Entry->connect(0);
    Form = new TSelTabF(nullptr, Entry, nullptr);
    FUZZ_CHECK(Form->lvTables->topLevelItemCount() == 4);
}

void Teardown()
{
    delete std::exchange(Form, nullptr);
    if (Entry)
        Entry->disconnect();
    Entry = nullptr;
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    SetTicks(Input.isEmpty() ? 0 : quint8(Input.back()));
    const QList<bool> before = Ticks();
    const QString file = WriteFuzzFile(QStringLiteral("selection.xml"), Input);
    TFuzzCountingDialogs dialogs;
    IModalHandler *previous = SetModalHandler(&dialogs);
    Form->ImportSelection(file);
    SetModalHandler(previous);
    const QList<bool> imported = Ticks();
    if (dialogs.Messages > 0) {
        // Refused with a message: nothing ticked or unticked.
        FUZZ_CHECK(imported == before);
        return;
    }
    const QString exported = FuzzFolder() + QStringLiteral("/exported.xml");
    Form->ExportSelection(exported);
    SetTicks(quint8(~(Input.isEmpty() ? 0 : quint8(Input.back()))));
    dialogs.Messages = 0;
    previous = SetModalHandler(&dialogs);
    Form->ImportSelection(exported);
    SetModalHandler(previous);
    FUZZ_CHECK(dialogs.Messages == 0);
    FUZZ_CHECK(Ticks() == imported);
}

} // namespace tableselection_fuzz

extern const TFuzzTarget FuzzTableSelection{"tableselection", tableselection_fuzz::Setup, tableselection_fuzz::Run, tableselection_fuzz::Teardown};
