// What the legacy symbol-key import and the text-style library reader share: the check-box pictures of their
// lists, the free table definitions already under the editor's root, and the Finish that adds the checked table
// definitions to the editor after asking about the existing ones.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>

class IMRLanguageManager;
class QTreeWidgetItem;
class TTableDef_;
class TZnackyDBFF;
class TZnackyDBFNode;

// Flat check boxes in a 15 x 15 square: unchecked at 0 and 1, checked at 2, checked and greyed at 3.
QList<QPixmap> BuildCheckBoxImages();

// The last free table definition under Root (its direct children) whose display name equals Name, case ignored;
// nil when none.
TZnackyDBFNode *FindFreeTableNode(QTreeWidgetItem *Root, const QString &Name);

// Adds copies of the checked tables under Root. Checked tables whose display name a free table already has are
// listed in one question ("msImportZDBFTableExists", title "txWarning", Yes/No/Cancel): Cancel adds nothing and
// answers false; No skips them; Yes first removes the old table with its node. With ShowByDefinition every table
// is shown by its defined colour and symbol (ViewColorByDef and ViewSymbolByDef 1).
bool AddImportedTables(TZnackyDBFF *Editor, QTreeWidgetItem *Root, const QList<TTableDef_ *> &Tables,
                       bool ShowByDefinition);
