// Property reads of an automation object in the process: through the vtable, through Invoke by dispatch id, and by
// name (GetIDsOfNames, then Invoke), as a late-binding client reads.
#include "automation/uSystemOptions.h"
#include "automation/uOptionsAuto.h"

#include <benchmark/benchmark.h>

namespace {
ComPtr<IMR32EditOptions> EditTwin(TSystemOptions_ &Options)
{
    return Options.Edit()->Automation.query<IMR32EditOptions>();
}

void BM_PropertyReadVTable(benchmark::State &State)
{
    TSystemOptions_ options;
    const ComPtr<IMR32EditOptions> edit = EditTwin(options);
    qint32 value = 0;
    for (auto _ : State) {
        edit->get_objectsWidth(value);
        benchmark::DoNotOptimize(value);
    }
    State.SetItemsProcessed(State.iterations());
}

// State.range(0): the dispatch id, 22 a number (objectsWidth), 201 a text (editCursor).
void BM_PropertyReadInvoke(benchmark::State &State)
{
    TSystemOptions_ options;
    const ComPtr<IMR32EditOptions> edit = EditTwin(options);
    IDispatch *dispatch = edit.get();
    const qint32 dispId = qint32(State.range(0));
    QList<OleVariant> args;
    OleVariant result;
    for (auto _ : State) {
        args.clear();
        dispatch->Invoke(dispId, DISPATCH_PROPERTYGET, args, &result);
        benchmark::DoNotOptimize(result);
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_PropertyReadByName(benchmark::State &State)
{
    TSystemOptions_ options;
    const ComPtr<IMR32EditOptions> edit = EditTwin(options);
    IDispatch *dispatch = edit.get();
    const QStringList names{QStringLiteral("objectsWidth")};
    QList<qint32> ids;
    QList<OleVariant> args;
    OleVariant result;
    for (auto _ : State) {
        dispatch->GetIDsOfNames(names, ids);
        args.clear();
        dispatch->Invoke(ids[0], DISPATCH_PROPERTYGET, args, &result);
        benchmark::DoNotOptimize(result);
    }
    State.SetItemsProcessed(State.iterations());
}

} // namespace

BENCHMARK(BM_PropertyReadVTable);
BENCHMARK(BM_PropertyReadInvoke)->Arg(22)->Arg(201);
BENCHMARK(BM_PropertyReadByName);
