/*
 * Puts text annotations into the native block being edited and saves them, through a journal apart
 * from that of the other edits. init has to supply the kernel first, because the edited block is
 * looked up from it on each call and not held here. Both working methods catch exceptions and turn
 * them into an HRESULT, keeping the message for lastErrorText.
 */
#include "outside/uMRAnotEdit.h"

#include "outside/uComFactory.h"
#include "outside/uMREditExec.h"
#include "outside/uMREditExecStore.h"
#include "outside/uMirelBlock.h"

HRESULT TMirelAnotEdit::init(const ComPtr<IMirelKernel> &kernel)
{
    if (!kernel) return E_INVALIDARG;
    FKernel = kernel;
    return S_OK;
}

HRESULT TMirelAnotEdit::lastErrorText(QString &text)
{
    // Success does not clear the text, so it is meaningful only right after a call that failed
    // through Fail; the returns for a missing kernel leave it unchanged.
    text = FLastError;
    return S_OK;
}

HRESULT TMirelAnotEdit::Fail(const QString &text, HRESULT code)
{
    FLastError = text;
    return code;
}

ComPtr<ITSimpleFeatureEntry> TMirelAnotEdit::EditedBlock()
{
    const ComPtr<TMirelEditCore> core = TMirelEditCore::Of(FKernel.get());
    const ComPtr<ITSimpleFeatureEntry> db = core->EditedDatabase();
    if (!db || !db->connected() || !IsBlockPath(db->itemPath())) return {};
    return db;
}

HRESULT TMirelAnotEdit::addAnnotation(double h, double v, const QString &text, double angle, double height,
                                      qint64 &record)
{
    if (!FKernel) return E_UNEXPECTED;
    try {
        if (text.isEmpty()) return Fail(QStringLiteral("An annotation needs a text."), E_INVALIDARG);
        const ComPtr<ITSimpleFeatureEntry> db = EditedBlock();
        if (!db) return Fail(QStringLiteral("No native block is being edited."));
        const auto owner = db.query<ITAnnotationOwner>();
        const ComPtr<ITAnnotationDatabase> anot = owner ? owner->annotationDatabase() : ComPtr<ITAnnotationDatabase>();
        ComPtr<ITAnnotationLayer> layer;
        // Stops at the first layer that carries the flag; an owner without an annotation database
        // skips the loop and ends in the failure below.
        for (qint32 i = 0; anot && i < anot->layerCount() && !layer; ++i)
            if (const auto l = anot->layer(i); l && (l->flags() & DATAFLAG_1)) layer = l;
        if (!layer) return Fail(QStringLiteral("The edited block has no edited annotation layer."));
        // With 17 significant digits a double reads back unchanged: 0.1 is written as
        // 0.10000000000000001.
        record = EditInsertFeature(db.get(), EDITJOURNAL_ANNOTATION, layer->name(),
                                   QStringLiteral("POINT (%1 %2)").arg(QString::number(h, 'g', 17), QString::number(v, 'g', 17)),
                                   {{QStringLiteral("_TEXT"), text},
                                    {QStringLiteral("_ANGLE"), angle},
                                    {QStringLiteral("_HEIGHT"), height},
                                    {QStringLiteral("_TXTSTYLE"), 1}});
        TMirelEditCore::Of(FKernel.get())->AfterWrite(db.get());
        return S_OK;
    } catch (const Exception &e) {
        return Fail(e.Message());
    }
}

HRESULT TMirelAnotEdit::anotESaveData(qint32 flags, qint32, qint32, qint32)
{
    if (!FKernel) return E_UNEXPECTED;
    try {
        // Flags that ask neither to save nor to disconnect are a successful call with nothing
        // done.
        if (!(flags & (EDITSAVE_SAVE | EDITSAVE_DISCONNECT))) return S_OK;
        const ComPtr<ITSimpleFeatureEntry> db = EditedBlock();
        if (!db || EditJournalCount(db->cacheID(), EDITJOURNAL_ANNOTATION) == 0) return S_OK;
        EditCommit(db.get(), EDITJOURNAL_ANNOTATION, (flags & EDITSAVE_COMPACT) || (db->saveOption() & EDITSAVE_COMPACT));
        // The block counts as unmodified only once the other journal is empty too; otherwise its
        // mark stays for those pending edits.
        if (EditJournalCount(db->cacheID(), EDITJOURNAL_EDIT) == 0) {
            db->setModified(false);
            QList<OleVariant> args{OleVariant(0), OleVariant(7), OleVariant(0), OleVariant(0)};
            FKernel->raiseEvent(MRKERNEL_EVENT_GENERAL, args);
        }
        return S_OK;
    } catch (const Exception &e) {
        return Fail(e.Message());
    }
}

ComPtr<IMirelAnotEdit> CoMirelAnotEdit::Create()
{
    return CreateComObjectAs<IMirelAnotEdit>(PROGID_MIRELANOTEDIT);
}
