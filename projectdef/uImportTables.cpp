/*
 * Draws the check-box pictures of the import lists and moves the checked table definitions into
 * the editor's tree. AddImportedTables works in two passes: the first only collects name clashes
 * for a single question, the second changes the tree, so a cancelled import leaves everything as
 * it was.
 */
#include "projectdef/uImportTables.h"

#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "projectdef/fZnackyDBF.h"

#include <QPainter>
#include <QTreeWidget>

QList<QPixmap> BuildCheckBoxImages()
{
    QList<QPixmap> images;
    for (int i = 0; i < 4; ++i) {
        QPixmap box(15, 15);
        box.fill(Qt::transparent);
        QPainter p(&box);
        const QColor ink = i == 3 ? QColor(128, 128, 128) : QColor(0, 0, 0);
        p.setPen(ink);
        p.setBrush(i == 3 ? QColor(224, 224, 224) : QColor(255, 255, 255));
        // With a one-pixel pen the frame covers pixels 1 to 13, leaving a transparent margin of
        // one pixel on each side.
        p.drawRect(1, 1, 12, 12);
        if (i >= 2) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ink, 2));
            p.drawPolyline(QPolygon({QPoint(4, 7), QPoint(6, 10), QPoint(11, 4)}));
        }
        // Painting ends before the pixmap is copied into the list, as a pixmap should not be
        // copied while a painter is active on it.
        p.end();
        images << box;
    }
    return images;
}

TZnackyDBFNode *FindFreeTableNode(QTreeWidgetItem *Root, const QString &Name)
{
    if (!Root)
        return nullptr;
    for (int i = Root->childCount() - 1; i >= 0; --i) {
        // The cast skips children of other kinds, and nodes without a table are passed over.
        auto *node = dynamic_cast<TZnackyDBFNode *>(Root->child(i));
        if (node && node->Table && node->Table->GetName().compare(Name, Qt::CaseInsensitive) == 0)
            return node;
    }
    return nullptr;
}

bool AddImportedTables(TZnackyDBFF *Editor, QTreeWidgetItem *Root, const QList<TTableDef_ *> &Tables,
                       bool ShowByDefinition)
{
    QString existing;
    QList<bool> exists;
    for (const TTableDef_ *table : Tables) {
        const bool found = table->ImportSelected && FindFreeTableNode(Root, table->GetName());
        // Unchecked tables get an entry too, which keeps exists[i] in step with Tables[i] in the
        // second pass.
        exists << found;
        if (found)
            existing += table->GetName() + QStringLiteral("\r\n");
    }
    int answer = mrYes;
    if (!existing.isEmpty()) {
        TMessageCall call;
        call.Text = FormatMessage(ZnackyText(Editor->LanguageManager.get(), QStringLiteral("msImportZDBFTableExists")),
                                  {existing});
        call.Title = ZnackyText(Editor->LanguageManager.get(), QStringLiteral("txWarning"));
        call.Icon = 48;
        call.Buttons = mbYesNoCancel;
        answer = ShowMessageCall(call);
        // Any answer but Yes or No counts as Cancel, and returning here precedes every change to
        // the tables and the tree.
        if (answer != mrYes && answer != mrNo)
            return false;
    }
    Editor->tvTree->setUpdatesEnabled(false);
    for (int i = 0; i < Tables.size(); ++i) {
        TTableDef_ *table = Tables[i];
        // Set on the caller's own definitions, unchecked ones included, and before AddTableNode so
        // that the added table carries the flags.
        if (ShowByDefinition) {
            table->ViewColorByDef = 1;
            table->ViewSymbolByDef = 1;
        }
        if (!table->ImportSelected)
            continue;
        if (exists[i]) {
            if (answer == mrNo)
                continue;
            // Searched again instead of keeping the node from the first pass: if two checked
            // tables share a name, the first one has already deleted that node and a kept pointer
            // would dangle.
            if (TZnackyDBFNode *old = FindFreeTableNode(Root, table->GetName()))
                Editor->DeleteNode(old, false);
        }
        Editor->AddTableNode(*table, Root);
    }
    Editor->tvTree->setUpdatesEnabled(true);
    return true;
}
